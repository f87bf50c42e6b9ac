// FileMgr: the launcher's file-system chores on game paths.
//
// Deletes a folder tree, creates a folder with its parents, tests and splits paths, clears a
// file's read-only state before it is replaced, converts file times into the 64-bit seconds
// of the pack records, and cuts texts into tokens. Paths are UTF-16 game paths with "\"
// separators, resolved case-insensitively below the working folder (platform/GamePath.h).
// Nothing is reported: callers test the outcome (PathExists, opening the file). The tree walk
// keeps its state in the object; the other operations need none. A FileMgr belongs to the
// thread that made it.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/NedAllocatedObject.h"
#include "core/Tinystr.h"

namespace platform {
class FolderListing;
}

namespace core {

// One folder level of a tree walk.
struct SdirLayer : NedAllocatedObject {
  SdirLayer();
  ~SdirLayer();
  platform::FolderListing* listing = nullptr;  // owned
  Tinystr path;
  int32_t depth = 0;
  Tinystr name;
};

class FileMgr : public NedAllocatedObject {
 public:
  // The only walk mode the launcher uses: delete the whole tree and the folder itself.
  static constexpr int kDeleteTree = 4;
  static constexpr const char16_t* kNoData = u"(NO DATA)";

  FileMgr() = default;
  virtual ~FileMgr();
  FileMgr(const FileMgr&) = delete;
  FileMgr& operator=(const FileMgr&) = delete;

  // Frees the level records of the last walk.
  void Reset();
  // With kDeleteTree: deletes every file and folder below `folder`, then the folder. Read-only
  // files are deleted too; symbolic links are deleted, never followed. A trailing separator is
  // dropped when the text has at least 3 units. A missing folder does nothing.
  void DirScan(const char16_t* folder, int mode);
  // Creates the folder and every missing parent.
  void DirCreate(const char16_t* path);
  // anyKind: the path exists; otherwise: it exists and is a folder.
  static bool PathExists(const char16_t* path, bool anyKind);
  // Cuts a path (at most 259 units) at backslashes: components holding ":" are the drive (the
  // last wins), the last other component is the name, the rest, each followed by "\", the
  // folder (at most 255 units).
  static void PathSplit(const char16_t* path, Tinystr* folder, Tinystr* drive, Tinystr* name);
  // Makes the file plain and writable again: 0 or the platform error (errno).
  static int FileAttrClear(const char16_t* path);
  // A file time (seconds since 1970 UTC) to the pack records' seconds: its UTC calendar fields,
  // the year clamped to 1970..2037 (to 1 January / 31 December, time of day kept), read as
  // local time with daylight saving off.
  static int64_t FileTimeToTime64(int64_t fileTime);
  // Appends the maximal runs of non-separator units of `text` to tokens(). Empty fields of
  // the first separator character (between two of them, or before a leading one) are marked
  // "(NO DATA)", at most two in a row; the one after a trailing separator is dropped.
  void Tokenize(const char16_t* text, const char16_t* separators);

  List<Tinystr>& tokens() { return m_tokens; }

 private:
  // Lists `layer`'s folder and deletes its entries, descending into subfolders.
  void DeleteLevel(SdirLayer* layer);

  Tinystr m_root;
  int m_mode = 0;
  List<SdirLayer*> m_levels;
  List<Tinystr> m_tokens;
  Tinystr m_scratch;
};

}  // namespace core
