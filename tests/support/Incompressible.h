// Test content no codec can shorten (xorshift32), so that a package is as large as its file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

// `size` bytes; each `seed` gives its own sequence.
std::string Incompressible(size_t size, uint32_t seed);

}  // namespace testing_support
