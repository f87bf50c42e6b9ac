// Fixed signing keys for the release record tests: the key whose 32-byte seed is `digit`
// repeated, and its public half.
#pragma once

#include <algorithm>
#include <string>

#include "patch/LauncherSignature.h"

namespace release_record_test {

inline patch::SecretKey KeyOf(char digit) {
  return *patch::ParseSecretKeyFile(std::string(64, digit));
}

inline patch::PublicKey PublicOf(const patch::SecretKey& secret) {
  return patch::PublicKeyOf(secret);
}

}  // namespace release_record_test
