// MD5 digests as the launch report signs with them, from OpenSSL's libcrypto.
//
// Md5Hex() returns the 16-byte digest of `bytes` as 32 lower-case hexadecimal digits, or
// nullopt when the digest service cannot be used (the caller then sends no signature).
// Thread-safe; no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace report {

std::optional<std::string> Md5Hex(std::string_view bytes);

}  // namespace report
