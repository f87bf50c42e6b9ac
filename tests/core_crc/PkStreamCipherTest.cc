/*
 * Checks a password-keyed stream cipher against fixed ciphertexts and against itself. The known
 * answers cover whole-buffer calls in both directions and deciphering in pieces; the other tests
 * cover restarting from the password, the copy that the cipher object keeps, and rejected
 * arguments. One cipher object is reused within each test, so state left behind by an earlier call
 * would show up as a mismatch in a later one.
 */
#include "core/PkStreamCipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace core {
namespace {

using Bytes = std::vector<uint8_t>;

// strlen leaves the terminator out, so only the visible characters are enciphered and compared.
Bytes Text(const char* text) {
  return Bytes(text, text + std::strlen(text));
}

// Ciphertexts made with an independent implementation of the ZIP application note's
// traditional decryption (ciphertext chosen byte by byte so that it deciphers to `plain`).
TEST(PkStreamCipherTest, KnownAnswers) {
  Bytes counting(16);
  std::iota(counting.begin(), counting.end(), 0);
  const struct {
    const char* password;
    Bytes plain;
    Bytes cipher;
  } cases[] = {
      {"password",
       Text("The quick brown fox"),
       {0xBA, 0x7C, 0xAB, 0x2B, 0x5D, 0x10, 0x5F, 0x43, 0x59, 0x91, 0x28, 0xC7, 0xC2, 0x72, 0x5E,
        0xCB, 0x77, 0x83, 0xBC}},
      {"", Text("abc"), {0xCA, 0x51, 0xBC}},
      {"\xE9t\xE9",
       counting,
       {0x82, 0x23, 0x7E, 0xB5, 0xBB, 0x9F, 0xE8, 0xF4, 0xCB, 0x43, 0xDD, 0x46, 0x12, 0x0F, 0x66,
        0x5E}},
  };
  PkStreamCipher cipher;
  for (const auto& c : cases) {
    Bytes data = c.plain;
    cipher.Process(c.password, data.data(), static_cast<int32_t>(data.size()),
                   PkStreamCipher::kEncipherInPlace);
    EXPECT_EQ(data, c.cipher) << "password '" << c.password << "'";
    // Deciphers the result of the call above, so this also fails when enciphering went wrong.
    cipher.Process(c.password, data.data(), static_cast<int32_t>(data.size()),
                   PkStreamCipher::kDecipherInPlace);
    EXPECT_EQ(data, c.plain) << "password '" << c.password << "'";
    // In pieces, with a whole call between them that must not disturb the pieces' keys.
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{7}}) {
      Bytes pieces = c.cipher;
      cipher.DecipherStart(c.password);
      for (size_t at = 0; at < pieces.size(); at += piece) {
        // The last piece may be shorter: 19 bytes in pieces of 7 go as 7, 7 and 5. The key state
        // must carry over from piece to piece, whatever the split.
        cipher.DecipherPiece(pieces.data() + at, std::min(piece, pieces.size() - at));
        Bytes other = Text("xyz");
        cipher.Process("other", other.data(), 3, PkStreamCipher::kDecipherInPlace);
      }
      EXPECT_EQ(pieces, c.plain) << "password '" << c.password << "' piece " << piece;
    }
  }
}

TEST(PkStreamCipherTest, EveryCallStartsFromThePassword) {
  PkStreamCipher cipher;
  Bytes first = Text("same bytes");
  Bytes second = first;
  Bytes other = Text("something else entirely");
  // Mode 0 enciphers in place. The call with another key and a longer text comes between the two
  // equal ones, so any key state that survived a call would make second differ from first.
  cipher.Process("key", first.data(), static_cast<int32_t>(first.size()), 0);
  cipher.Process("other key", other.data(), static_cast<int32_t>(other.size()), 0);
  cipher.Process("key", second.data(), static_cast<int32_t>(second.size()), 0);
  EXPECT_EQ(first, second);
  // Without this check, a cipher that changed nothing would pass the equality above.
  EXPECT_NE(first, Text("same bytes"));
}

TEST(PkStreamCipherTest, CopyModesWorkOnTheObjectsOwnBuffer) {
  PkStreamCipher cipher;
  const Bytes plain = Text("server record");
  Bytes source = plain;
  Bytes inPlace = plain;
  // The in-place result is the reference that the copy mode must match below.
  cipher.Process("pw", inPlace.data(), static_cast<int32_t>(inPlace.size()), 0);

  const uint8_t* copy = cipher.Process("pw", source.data(), static_cast<int32_t>(source.size()),
                                       PkStreamCipher::kEncipherCopy);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(source, plain) << "the caller's bytes stay as they were";
  EXPECT_EQ(cipher.Length(), static_cast<int32_t>(plain.size()));
  EXPECT_EQ(Bytes(copy, copy + plain.size()), inPlace);
  EXPECT_EQ(copy[plain.size()], 0) << "the copy is NUL-terminated";

  // With a null pointer and length 0, this mode works on the copy left by the previous call and
  // takes the length from it. The pointer is taken anew from the result rather than reused.
  copy = cipher.Process("pw", nullptr, 0, PkStreamCipher::kDecipherCopy);
  EXPECT_EQ(Bytes(copy, copy + plain.size()), plain);

  Bytes shorter = Text("abc");
  copy = cipher.Process("pw", shorter.data(), 3, PkStreamCipher::kEncipherCopy);
  EXPECT_EQ(cipher.Length(), 3) << "a copy of another length replaces the old one";
  EXPECT_EQ(copy[3], 0);
  // Only the three new bytes may be deciphered here; the length of the earlier, longer record must
  // be gone.
  copy = cipher.Process("pw", nullptr, 0, PkStreamCipher::kDecipherCopy);
  EXPECT_EQ(Bytes(copy, copy + 3), Text("abc"));
}

TEST(PkStreamCipherTest, UnknownModesAndEmptyInputChangeNothing) {
  PkStreamCipher cipher;
  const Bytes plain = Text("untouched");
  // The first two rows give the full length of "untouched", 9, so the mode alone must cause the
  // refusal; the others give a zero or negative length. The cipher is new and holds no copy,
  // unlike in the test above, where a zero length was accepted.
  const struct {
    int mode;
    int32_t length;
  } cases[] = {{4, 9}, {-1, 9}, {0, 0}, {1, -5}, {2, 0}};
  for (const auto& c : cases) {
    Bytes data = plain;
    EXPECT_EQ(cipher.Process("pw", data.data(), c.length, c.mode), nullptr) << "mode " << c.mode;
    EXPECT_EQ(data, plain) << "mode " << c.mode << ", length " << c.length;
  }
}

}  // namespace
}  // namespace core
