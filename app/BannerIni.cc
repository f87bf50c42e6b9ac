/*
 * Fills a set of page addresses in two layers: the deployment's values first, then the words found
 * in the file's text. Because the defaults are already in place when parsing starts, the parser
 * can stop at any point and leave the remaining fields valid. File access and the message box stay
 * in the loader; the parser works on text alone.
 */
#include "app/BannerIni.h"

#include <string>

#include "core/Deployment.h"
#include "platform/File.h"
#include "platform/MessageBox.h"

namespace app {
namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

}  // namespace

PageAddresses DefaultPageAddresses() {
  const core::DeploymentSettings& d = core::Deployment();
  // Filled by position: noticePage lands in pageUrl, steamNoticePage in steamPageUrl, and
  // noticeUrl starts empty.
  return PageAddresses{d.noticePage, d.steamNoticePage, d.communityPage, std::string()};
}

std::string BannerIniPath(int select) {
  return select != 0 ? ".\\Banner_" + std::to_string(select) + ".ini" : ".\\Banner.ini";
}

bool LoadBannerIni(std::string_view path, PageAddresses* addresses) {
  *addresses = DefaultPageAddresses();
  platform::File file = platform::File::Open(path, platform::File::Mode::kRead);
  if (!file.IsOpen()) {
    platform::ShowMessageBox(std::string(path) + " not found", "error..");
    return false;
  }
  std::string text(kMaxBannerFileBytes, '\0');
  const int64_t read = file.Read(text.data(), text.size());
  // A read count of zero or below gives empty text, so the defaults stay and the result is still
  // true.
  text.resize(read > 0 ? static_cast<size_t>(read) : 0);
  ParseBannerIni(text, addresses);
  return true;
}

void ParseBannerIni(std::string_view text, PageAddresses* addresses) {
  // Labels go nowhere; the addresses go to their fields in the order the file holds them.
  std::string* const targets[] = {nullptr, &addresses->noticeUrl,   nullptr, &addresses->pageUrl,
                                  nullptr, &addresses->steamPageUrl};
  for (std::string* target : targets) {
    const size_t start = text.find_first_not_of(kSpace);
    if (start == std::string_view::npos) return;
    text.remove_prefix(start);
    // The last word may end without a separator; find_first_of then gives npos, which std::min
    // turns into the rest of the text.
    const size_t length = std::min(text.find_first_of(kSpace), text.size());
    if (length > kMaxBannerWordBytes) return;
    if (target != nullptr) target->assign(text.substr(0, length));
    text.remove_prefix(length);
  }
}

}  // namespace app
