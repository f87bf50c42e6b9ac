// Test content of lower-case letters only: nothing made of it starts like a markup page, which
// the download client would take for a server's error page instead of a package.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

// `size` letters; a different `seed` gives a different (shifted) sequence.
std::string Pattern(size_t size, int seed);

}  // namespace testing_support
