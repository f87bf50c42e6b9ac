// The C library's atoi reading of configuration values, without its undefined overflow:
// leading blanks, an optional sign, then decimal digits; no digits gives 0; values beyond the
// int range saturate. Pure.
#pragma once

#include <string_view>

namespace app {

int LeadingInteger(std::string_view text);

}  // namespace app
