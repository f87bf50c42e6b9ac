// Key texts and signature files as operators and the server give them.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "patch/LauncherSignature.h"

namespace {

using patch::SignatureCheck;

// Views the text without copying it, so the string must outlive the span.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Test vector 1 of RFC 8032: the seed and its public key.
constexpr char kSeed[] = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr char kPublic[] = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// The signature of the empty message under that key.
constexpr char kEmptySignature[] =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
    "b46bd25bf5f0595bbe24655141438e7a100b";

TEST(LauncherSignatureTest, KeyTexts) {
  // Only whether a text is accepted is checked here, not which bytes come out. The stray character
  // case drops one digit and adds "g", which keeps the length at 64 so that only the character can
  // be at fault.
  struct Case {
    const char* what;
    std::string text;
    bool isPublicKey;
  } const kCases[] = {
      {"hex", kPublic, true},
      {"hex with blanks and a line end", std::string("  ") + kPublic + "\r\n", true},
      {"upper-case hex", "D75A980182B10AB7D54BFED3C964073A0EE172F3DAA62325AF021A68F707511A", true},
      {"base64", "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=", true},
      {"hex one digit short", std::string(kPublic).substr(1), false},
      {"hex with a stray character", std::string(kPublic).substr(1) + "g", false},
      {"base64 of 31 bytes", "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHUQ==", false},
      {"empty", "", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(patch::ParsePublicKey(c.text).has_value(), c.isPublicKey) << c.what;
  }
}

TEST(LauncherSignatureTest, SecretKeyFilesSignAsTheStandardSays) {
  // libsodium keeps an Ed25519 secret key as the 32-byte seed followed by the 32-byte public key,
  // which makes 128 hex digits here.
  const std::string full = std::string(kSeed) + kPublic;
  struct Case {
    const char* what;
    std::string file;
    bool valid;
  } const kCases[] = {
      {"seed with a comment", std::string("# key\n\n") + kSeed + "\n", true},
      {"libsodium's secret key", full, true},
      {"secret key whose public half is another's", std::string(kSeed) + std::string(64, '0'),
       false},
      {"two keys", std::string(kSeed) + "\n" + kSeed + "\n", false},
      {"only comments", "# nothing\n", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::optional<patch::SecretKey> key = patch::ParseSecretKeyFile(c.file);
    ASSERT_EQ(key.has_value(), c.valid);
    if (key) {
      // Ed25519 signatures are deterministic, so the text can be compared with a fixed one. Both
      // valid files must give the same signature, as they hold the same seed.
      EXPECT_EQ(patch::SignatureText({}, *key), std::string(kEmptySignature) + "\n");
    }
  }
}

TEST(LauncherSignatureTest, SignatureFiles) {
  const patch::PublicKey key = *patch::ParsePublicKey(kPublic);
  std::string flipped = kEmptySignature;
  // The signature begins with "e", so "f" alters its value but leaves 128 valid hex digits. That
  // is why the case expects kBad and not kMalformed.
  flipped[0] = 'f';
  struct Case {
    const char* what;
    // nullopt means there is no signature file, which is told apart from a file with unusable
    // content. The cut short case keeps 126 of 128 digits, one byte too few.
    std::optional<std::string> file;
    std::string message;
    SignatureCheck expected;
  } const kCases[] = {
      {"valid", std::string(kEmptySignature) + "\n", "", SignatureCheck::kValid},
      {"valid without a line end", kEmptySignature, "", SignatureCheck::kValid},
      {"another message", kEmptySignature, "x", SignatureCheck::kBad},
      {"one digit changed", flipped, "", SignatureCheck::kBad},
      {"no file", std::nullopt, "", SignatureCheck::kMissing},
      {"an HTML page", "<html>404</html>", "", SignatureCheck::kMalformed},
      {"cut short", std::string(kEmptySignature).substr(0, 126), "", SignatureCheck::kMalformed},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(patch::CheckSignature(Bytes(c.message), c.file, key), c.expected) << c.what;
  }
}

// The keys differ on each run, so there is no fixed text to compare with. The pair is proved by
// signing with one half and checking with the other, both taken through the text forms.
TEST(LauncherSignatureTest, GeneratedKeyPairsMatch) {
  const patch::KeyPairText pair = patch::GenerateKeyPair();
  const std::optional<patch::SecretKey> secret = patch::ParseSecretKeyFile(pair.secretFile);
  const std::optional<patch::PublicKey> publicKey = patch::ParsePublicKey(pair.publicKey);
  // Both are dereferenced below, so the test has to stop here if either text was refused.
  ASSERT_TRUE(secret && publicKey);
  const std::string message = "launcher package";
  EXPECT_EQ(patch::CheckSignature(Bytes(message), patch::SignatureText(Bytes(message), *secret),
                                  *publicKey),
            SignatureCheck::kValid);
}

}  // namespace
