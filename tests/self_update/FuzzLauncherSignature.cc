// Arbitrary bytes as the texts from outside: a downloaded signature file, a configured public
// key and a secret key file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "patch/LauncherSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  patch::ParseSecretKeyFile(text);
  const patch::PublicKey key =
      patch::ParsePublicKey(text).value_or(patch::PublicKey{0xd7, 0x5a, 0x98, 0x01});
  patch::CheckSignature(std::span(data, size), text, key);
  return 0;
}
