// Byte layout of the key block file ("pkg.pkg"): 261 bytes, enciphered on disk as one stream
// with the PKWARE stream cipher keyed by the deployment's pack block key. The launcher never
// sets a pack password, so its plain block is all zero.
#pragma once

#include <cstddef>

namespace pack::key_block_format {

inline constexpr size_t kBlockSize = 261;
inline constexpr size_t kHasPasswordOffset = 0;  // 1 when a password follows
inline constexpr size_t kPasswordOffset = 1;
inline constexpr size_t kPasswordSize = 260;  // NUL-terminated 8-bit text

}  // namespace pack::key_block_format
