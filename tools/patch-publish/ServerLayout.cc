/*
 * Turns list names and folder names into the paths and the version line of the server tree, as
 * pure text work.
 */
#include "tools/patch-publish/ServerLayout.h"

#include "core/TextCodec.h"
#include "patch/DownloadAddress.h"

namespace publish {

// "data\a.txt" becomes "data\_a.txt"; without a folder, "a.txt" becomes "_a.txt".
std::string PackageRemotePath(std::string_view name) {
  const size_t cut = name.rfind('\\');
  if (cut == std::string_view::npos) return "_" + std::string(name);
  return std::string(name.substr(0, cut + 1)) + "_" + std::string(name.substr(cut + 1));
}

std::string ServerPathOf(std::string_view remotePath) {
  // Any server, remote folder and HTTP give the same path part; only the remote path varies.
  const std::u16string address =
      patch::BuildAddress(patch::Scheme::kHttp, u"h", u"r", u"", core::ToWide(remotePath));
  std::string request;
  constexpr std::string_view kPrefix = "http://h/r/";
  if (!patch::ToRequestAddress(address, &request)) return "";
  // Drops the made-up scheme, host and folder, leaving the path below the data directory; a
  // refused address gave "" above.
  return request.substr(kPrefix.size());
}

std::filesystem::path VersionFolder(const std::filesystem::path& root,
                                    std::string_view remoteFolder) {
  return root / remoteFolder / kVersionFolder;
}

std::string VersionLine(std::string_view dataDir) {
  return "/" + std::string(kVersionFolder) + "/" + std::string(dataDir);
}

}  // namespace publish
