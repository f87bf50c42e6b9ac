#include "core/FileMgr.h"

#include <algorithm>
#include <string>

#include "core/TextCodec.h"
#include "platform/FileSystem.h"

namespace core {
namespace {

std::string Narrow(const Tinystr& s) {
  return ToNarrow(s.View());
}
std::string Narrow(const char16_t* s) {
  return ToNarrow(std::u16string_view(s, WideLength(s)));
}

}  // namespace

SdirLayer::SdirLayer() = default;
SdirLayer::~SdirLayer() {
  delete listing;
}

FileMgr::~FileMgr() {
  Reset();
}

void FileMgr::Reset() {
  DeleteAll(m_levels);
}

void FileMgr::DirScan(const char16_t* folder, int mode) {
  if (folder == nullptr) return;
  Reset();
  m_root.Assign(folder);
  if (m_root.Length() >= 3) {
    const char16_t last = m_root.Text()[m_root.Length() - 1];
    // Drops one separator only. "C:\" has 3 units and becomes "C:", while "a\" has 2 and stays as
    // it is.
    if (last == u'\\' || last == u'/') m_root.Assign(m_root.View().substr(0, m_root.Length() - 1));
  }
  m_mode = mode;
  if (mode != kDeleteTree) return;
  auto* top = new SdirLayer;
  if (top == nullptr) return;
  top->path = m_root;
  m_levels.Append(top);
  DeleteLevel(top);
  Reset();
}

// Depth-first: a folder is removed after its entries are gone. One that cannot be listed is left
// in place, and its parent's walk goes on.
void FileMgr::DeleteLevel(SdirLayer* layer) {
  layer->listing = new platform::FolderListing(Narrow(layer->path));
  if (layer->listing == nullptr || !layer->listing->IsOpen()) return;
  platform::FolderListing::Entry entry;
  while (layer->listing->Next(&entry)) {
    m_scratch.Format(u"%s\\%s", layer->path, entry.name);
    // m_scratch is shared by every level of the recursion, so the path is copied here and into the
    // child before descending overwrites it.
    const std::string path = Narrow(m_scratch);
    if (entry.isFolder) {
      auto* child = new SdirLayer;
      if (child == nullptr) continue;
      child->path = m_scratch;
      child->name.Assign(ToWide(entry.name));
      // The top level is already in the list with depth 0, so its direct subfolders get 1.
      child->depth = m_levels.Count();
      m_levels.Append(child);
      DeleteLevel(child);
      // The record leaves the list before it is deleted; otherwise Reset() would free it a second
      // time.
      m_levels.RemoveAt(m_levels.Count() - 1);
      delete child;
    } else {
      platform::ClearReadOnly(path);
      platform::RemoveFile(path);
    }
  }
  // The listing is closed before its folder is removed.
  delete layer->listing;
  layer->listing = nullptr;
  platform::RemoveFolder(Narrow(layer->path));
}

// Tries the whole path first, which is enough when the parent exists. Otherwise "a\b\c" is built
// as "a", then "a\b", and the call after the loop adds the last component.
void FileMgr::DirCreate(const char16_t* path) {
  if (path == nullptr || *path == 0) return;
  platform::MakeFolder(Narrow(path));
  if (PathExists(path, false)) return;
  const std::u16string_view whole(path, WideLength(path));
  for (size_t pos = whole.find(u'\\'); pos != std::u16string_view::npos;
       pos = whole.find(u'\\', pos + 1)) {
    if (pos == 0) continue;  // the root of an absolute path
    const std::string prefix = ToNarrow(whole.substr(0, pos));
    if (platform::GetPathKind(prefix) != platform::PathKind::kFolder) platform::MakeFolder(prefix);
  }
  if (!PathExists(path, false)) platform::MakeFolder(Narrow(path));
}

bool FileMgr::PathExists(const char16_t* path, bool anyKind) {
  if (path == nullptr) return false;
  const platform::PathKind kind = platform::GetPathKind(Narrow(path));
  return anyKind ? kind != platform::PathKind::kMissing : kind == platform::PathKind::kFolder;
}

// Each new component pushes the previous name into the folder, so the last one remains as the
// name: "C:\game\data\x.pak" gives drive "C:", folder "game\data\" and name "x.pak". Empty
// components are skipped, so "a\b\" still has the name "b".
void FileMgr::PathSplit(const char16_t* path, Tinystr* folder, Tinystr* drive, Tinystr* name) {
  constexpr size_t kMaxPath = 259;
  constexpr size_t kMaxFolder = 255;
  std::u16string_view whole(path ? path : u"", WideLength(path));
  whole = whole.substr(0, kMaxPath);
  std::u16string folderText;
  std::u16string_view driveText;
  std::u16string_view nameText;
  size_t pos = 0;
  while (pos <= whole.size()) {
    size_t end = whole.find(u'\\', pos);
    if (end == std::u16string_view::npos) end = whole.size();
    const std::u16string_view component = whole.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty()) continue;
    if (component.find(u':') != std::u16string_view::npos) {
      driveText = component;
      continue;
    }
    if (!nameText.empty()) {
      folderText.append(nameText);
      folderText += u'\\';
    }
    nameText = component;
  }
  if (folderText.size() > kMaxFolder) folderText.resize(kMaxFolder);
  // The drive and name views still point into `path`, so `path` must not be the text of `folder`
  // or `drive`, which are assigned first.
  if (folder) folder->Assign(folderText);
  if (drive) drive->Assign(driveText);
  if (name) name->Assign(nameText);
}

// A null path returns 0, the same as success.
int FileMgr::FileAttrClear(const char16_t* path) {
  return path ? platform::ClearReadOnly(Narrow(path)) : 0;
}

int64_t FileMgr::FileTimeToTime64(int64_t fileTime) {
  platform::CalendarTime t = platform::UtcCalendar(fileTime);
  // Only the date is replaced: 31 December 1969, 23:30 becomes 1 January 1970, 23:30.
  if (t.year < 1970) {
    t.year = 1970, t.month = 1, t.day = 1;
  } else if (t.year > 2037) {
    t.year = 2037, t.month = 12, t.day = 31;
  }
  return platform::LocalCalendarToSeconds(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// With "," as separator, ",,a,,b," appends "(NO DATA)" twice, then "a", "(NO DATA)" and "b".
void FileMgr::Tokenize(const char16_t* text, const char16_t* separators) {
  if (text == nullptr || separators == nullptr || *separators == 0) return;
  const std::u16string_view seps(separators, WideLength(separators));
  const char16_t marked = seps[0];
  const std::u16string_view whole(text, WideLength(text));
  int emptyRun = 0;
  auto markEmpty = [&] {
    // The count keeps rising past 2, so a longer run adds no more marks until a real token sets it
    // back to 0.
    if (emptyRun++ < 2) m_tokens.Append(Tinystr(kNoData));
  };
  if (!whole.empty() && whole[0] == marked) markEmpty();
  size_t pos = 0;
  while (pos < whole.size()) {
    if (seps.find(whole[pos]) != std::u16string_view::npos) {
      // Only two adjacent first separators mark an empty field: with the separators ", " the text
      // "a, ,b" gives just "a" and "b".
      if (whole[pos] == marked && pos + 1 < whole.size() && whole[pos + 1] == marked) markEmpty();
      ++pos;
      continue;
    }
    // The last token has no separator after it; std::min turns the npos result into the end of the
    // text.
    const size_t end = std::min(whole.find_first_of(seps, pos), whole.size());
    m_tokens.Append(Tinystr(whole.substr(pos, end - pos)));
    emptyRun = 0;
    pos = end;
  }
}

}  // namespace core
