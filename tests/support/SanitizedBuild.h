// Whether this build runs under AddressSanitizer (clang's and GCC's spellings): its runtime
// serves memory from its own mappings and keeps freed memory in quarantine, so a process's heap
// and peak size are the sanitizer's, not the program's.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTING_SUPPORT_ADDRESS_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TESTING_SUPPORT_ADDRESS_SANITIZED
#endif

namespace testing_support {

#if defined(TESTING_SUPPORT_ADDRESS_SANITIZED)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif

}  // namespace testing_support
