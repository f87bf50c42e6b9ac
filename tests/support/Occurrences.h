// Counting a piece of text in a log, a report or a file, for tests that assert how often
// something was written.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

// How often `what` stands in `text`, overlapping occurrences counted; `what` must not be empty.
size_t Count(const std::string& text, const std::string& what);

}  // namespace testing_support
