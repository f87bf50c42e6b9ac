#include "patch/LauncherOwnFile.h"

#include <cstddef>

#include "core/PathKeyBuffer.h"
#include "patch/SafeGamePath.h"

namespace patch {
namespace {

constexpr std::u16string_view kOwnFiles[] = {
    u"deployment.ini",
    u"UpgradeClient.bin",
    u"locale.info",
    u"LauncherMod.ini",
    u"regpath.ini",
    u"regpath_1.ini",
    u"libsteam_companion.so",
    u"Launcher.lock",
    u"Launcher.exe",
    u"_Launcher.exe",
    // The signed release's state (ReleaseTrust.h, InstalledRelease.h): a tree that wrote the
    // kept number could refuse every later release.
    u"ReleaseState.txt",
    u"ReleaseRecord.rec",
    u"ReleaseRecord.rec.new",
    u"ReleaseRecordTag.txt",
    u"GameProof.txt",
    // The launcher update this install refused (RefusedLauncherUpdate.h).
    u"RefusedLauncher.txt",
};
// Longer than every own file's name: a component this long names none of them.
constexpr size_t kNameArea = 32;

bool Dropped(char16_t c) {
  return c == u'\t' || c == u'\r' || c == u'\n';
}

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

char16_t Lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The own file that the name `component` (dropped characters still in it) spells, or empty.
std::u16string_view OwnFileNamed(std::u16string_view component) {
  while (!component.empty() &&
         (component.back() == u'.' || component.back() == u' ' || Dropped(component.back()))) {
    component.remove_suffix(1);
  }
  char16_t name[kNameArea];
  size_t length = 0;
  for (const char16_t c : component) {
    if (Dropped(c)) continue;
    if (length == kNameArea) return {};
    name[length++] = Lower(c);
  }
  const std::u16string_view lowered(name, length);
  for (const std::u16string_view own : kOwnFiles) {
    if (own.size() != lowered.size()) continue;
    size_t i = 0;
    while (i < own.size() && Lower(own[i]) == lowered[i]) ++i;
    if (i == own.size()) return own;
  }
  return {};
}

}  // namespace

// One pass: only the depth matters, and the component that last made it 1 is the one the path
// ends at when it ends there.
std::u16string_view LauncherOwnFile(std::u16string_view path) {
  int depth = 0;
  std::u16string_view top;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::u16string_view component = path.substr(start, end - start);
    size_t dots = 0;
    bool named = false;
    for (const char16_t c : component) {
      if (c == u'.') {
        ++dots;
      } else if (c != u' ' && !Dropped(c)) {
        named = true;
      }
    }
    if (named) {
      if (++depth == 1) top = component;
    } else if (dots >= 2 && --depth < 0) {
      return {};
    }
    start = end + 1;
  }
  return depth == 1 ? OwnFileNamed(top) : std::u16string_view();
}

bool IsSelfUpdateEntry(std::u16string_view name) {
  return std::u16string_view(core::PathKeyBuffer(name).Text()) == u"launcher.exe";
}

Cause OwnFileRefusal(std::u16string_view name, OwnFileSource source) {
  return Cause{CauseKind::kBadData, EscapedForLog(name),
               source == OwnFileSource::kFileList
                   ? "the launcher's own file: a patch server's list may not install it"
                   : "the launcher's own file: a patch server's delete list may not delete it"};
}

bool IsRefusableOwnFile(std::u16string_view name) {
  return !LauncherOwnFile(name).empty() && !IsSelfUpdateEntry(name);
}

}  // namespace patch
