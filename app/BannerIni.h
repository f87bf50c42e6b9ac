// The addresses of the pages the launcher shows and opens, from "Banner.ini".
//
// The address file (".\\Banner.ini", or ".\\Banner_<n>.ini" for the data centre "Select" of
// "IDC.ini" when it is not 0; found ignoring letter case) is 8-bit text holding six words
// separated by blanks, tabs or line breaks, normally three lines "label address". Words 1, 3
// and 5 are labels and ignored; word 2 is the notice address (kept, not used), word 4 the page
// shown in the window and word 6 the page shown instead in Steam mode. Missing words leave
// the built-in addresses (core/Deployment.h) in place. A word longer than kMaxWordBytes ends
// the reading: it and the words after it are not taken (a cut address would be a wrong one).
// Only the first kMaxFileBytes of the file are read.
//
// LoadBannerIni() shows the box "<path> not found" titled "error.." (platform::ShowMessageBox)
// when the file cannot be opened, and keeps the built-in addresses. Call from the
// user-interface thread; the message box blocks it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

// UTF-8 addresses.
struct PageAddresses {
  std::string pageUrl;       // the page in the window
  std::string steamPageUrl;  // the page in the window in Steam mode
  std::string communityUrl;  // the community page, opened in the desktop's browser
  std::string noticeUrl;     // read from the file, not used; empty when the file has none
};

inline constexpr size_t kMaxBannerWordBytes = 1023;
inline constexpr size_t kMaxBannerFileBytes = 64 * 1024;

// The built-in addresses of the deployment.
PageAddresses DefaultPageAddresses();

// ".\\Banner_<select>.ini" when `select` is not 0, else ".\\Banner.ini".
std::string BannerIniPath(int select);

// Fills `addresses` with the built-in values, then reads the file at `path` (a game path).
// False when the file could not be opened (after the box).
bool LoadBannerIni(std::string_view path, PageAddresses* addresses);

// Takes the words of `text` into `addresses` (which keeps what the text does not give).
void ParseBannerIni(std::string_view text, PageAddresses* addresses);

}  // namespace app
