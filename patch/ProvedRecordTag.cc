#include "patch/ProvedRecordTag.h"

#include <algorithm>
#include <cerrno>

#include "patch/InstalledRelease.h"
#include "patch/LauncherSignature.h"
#include "patch/ResponseValidator.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/GamePath.h"

namespace patch {
namespace {

constexpr char kFormatLine[] = "release-record-tag 1\n";
// The tag's own cap: four short lines and a validator.
constexpr size_t kMaxTagBytes = 4096;

// The kept copy's state as the tag writes it; empty when it is no file.
std::string CopyState() {
  const platform::PathInfo info =
      platform::GetPathInfo(platform::ResolveGamePath(InstalledRelease::kRecordCopy));
  if (info.kind != platform::PathKind::kFile) return {};
  return std::to_string(info.size) + " " + std::to_string(info.writeTimeNs) + " " +
         std::to_string(info.changeTimeNs) + " " + std::to_string(info.device) + ":" +
         std::to_string(info.inode);
}

// "<field> <value>\n" at the front of `rest`: the value, passed over.
bool TakeLine(std::string_view* rest, std::string_view field, std::string_view* value) {
  const size_t end = rest->find('\n');
  if (end == std::string_view::npos) return false;
  const std::string_view line = rest->substr(0, end);
  if (line.size() <= field.size() || !line.starts_with(field) || line[field.size()] != ' ') {
    return false;
  }
  *value = line.substr(field.size() + 1);
  rest->remove_prefix(end + 1);
  return true;
}

}  // namespace

std::string ProvedRecordTag::Text(std::string_view copyState) const {
  std::string text = kFormatLine;
  text += "data-dir " + dataDir + "\n";
  text += "digest " + Sha256Hex(digest) + "\n";
  text += "copy " + std::string(copyState) + "\n";
  if (!validator.empty())
    text += std::string("validator ") + (entityTag ? "e " : "d ") + validator + "\n";
  return text;
}

std::optional<ProvedRecordTag> ProvedRecordTag::Load() {
  std::string text;
  if (platform::ReadWholeFile(platform::ResolveGamePath(kTagFile), kMaxTagBytes, &text) != 0) {
    return std::nullopt;
  }
  std::string_view rest(text);
  if (!rest.starts_with(kFormatLine)) return std::nullopt;
  rest.remove_prefix(sizeof kFormatLine - 1);
  ProvedRecordTag tag;
  std::string_view dataDir;
  std::string_view digest;
  std::string_view copy;
  if (!TakeLine(&rest, "data-dir", &dataDir) || !TakeLine(&rest, "digest", &digest) ||
      !TakeLine(&rest, "copy", &copy)) {
    return std::nullopt;
  }
  const std::optional<std::string> digestBytes = DecodeKey(digest, kSha256Bytes);
  const std::string state = CopyState();
  if (!digestBytes || state.empty() || copy != state) return std::nullopt;
  tag.dataDir = dataDir;
  std::copy(digestBytes->begin(), digestBytes->end(), tag.digest.begin());
  if (Sha256Hex(tag.digest) != digest) return std::nullopt;  // hexadecimal as written, nothing else
  std::string_view validator;
  if (!rest.empty()) {
    if (!TakeLine(&rest, "validator", &validator) || !rest.empty() || validator.size() < 3 ||
        (validator[0] != 'e' && validator[0] != 'd') || validator[1] != ' ' ||
        !ResponseValidator::Sendable(validator.substr(2))) {
      return std::nullopt;
    }
    tag.entityTag = validator[0] == 'e';
    tag.validator = validator.substr(2);
  }
  return tag;
}

int ProvedRecordTag::Save() const {
  const std::string state = CopyState();
  if (state.empty()) return ENOENT;
  const std::string path = platform::ResolveGamePath(kTagFile);
  const std::string text = Text(state);
  std::string held;
  if (platform::ReadWholeFile(path, kMaxTagBytes, &held) == 0 && held == text) return 0;
  return platform::WriteFileAtomically(path, text, 0644);
}

}  // namespace patch
