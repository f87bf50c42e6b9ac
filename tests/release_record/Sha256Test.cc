// SHA-256 against the standard's vectors, in one piece and split at every point.
#include <gtest/gtest.h>

#include <string>

#include "patch/Sha256.h"

namespace {

TEST(Sha256Test, StandardVectorsWholeAndInPieces) {
  struct Case {
    std::string message;
    const char* digest;
  } const kCases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message.substr(0, 10));
    EXPECT_EQ(patch::Sha256Hex(patch::Sha256Of(c.message)), c.digest);
    // The step grows with the message: 1 for the empty one and "abc", 4 for 56 bytes, and 59 for
    // 1000, where the last cut is 944. A cut at 0 leaves the first Update empty, which must not
    // change the digest.
    for (size_t cut = 0; cut <= c.message.size(); cut += 1 + c.message.size() / 17) {
      // A new hash for each cut, so nothing carries over from the one before.
      patch::Sha256 hash;
      hash.Update(std::string_view(c.message).substr(0, cut));
      hash.Update(std::string_view(c.message).substr(cut));
      EXPECT_EQ(patch::Sha256Hex(hash.Finish()), c.digest) << "cut at " << cut;
    }
  }
}

}  // namespace
