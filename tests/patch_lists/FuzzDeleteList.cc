// Arbitrary bytes as a delete list and as a delete history. Every line the safe-path rule
// accepts, joined below a game folder and resolved as a POSIX path (with "\" read as "/"),
// stays inside that folder; the history reader takes any bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/TextCodec.h"
#include "patch/DeleteList.h"
#include "patch/SafeGamePath.h"
#include "patch/TextLineReader.h"
#include "tests/patch_lists/FuzzQuietReport.h"

namespace {

bool StaysInside(std::string_view line) {
  std::string posix;
  for (char c : line) {
    if (c == '\t' || c == '\r' || c == '\n') continue;
    posix += c == '\\' ? '/' : c;
  }
  const std::filesystem::path joined =
      (std::filesystem::path("/game") / std::filesystem::path(posix)).lexically_normal();
  const std::string text = joined.string();
  return text == "/game" || text == "/game/" || text.starts_with("/game/");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  patch_lists::QuietReportInTempFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  patch::TextLineReader lines(text, patch::TextLineReader::kDeleteListLine);
  std::string_view line;
  while (lines.Next(&line)) {
    if (patch::IsSafeGamePath(core::ToWide(line)) && !StaysInside(line)) __builtin_trap();
  }
  patch::DeleteHistoryHolds(text, size);
  return 0;
}
