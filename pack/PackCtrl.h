// PackCtrl: the game's pack archive in ".\pkg": the index "pkg.idx", the split list "pkg.sp",
// the key block "pkg.pkg" and the data split files "pkg001.pkg", ... (formats in
// IndexFormat.h, SplitListFormat.h, KeyBlockFormat.h, SplitFileFormat.h, PackageFormat.h).
//
// Entries are kept in index-file order (entry i is the record at 292 + 592 * i, deleted
// records included) and keyed by their normalised path. Files are added by appending a stored
// stream to a split file and one record to the index, removed by marking their record
// deleted, read back by decompressing their stream, and single-file packages from the patch
// server are unpacked to disk or memory (PackageReader parses them). Records reach the index in
// batches (RecordsFlush) or with the next save, always after the streams they describe are on
// the disk (a data sync of the split appended to, per batch and as it fills up). Every
// record and package is held to the real file sizes before use: a record that does not fit gives a
// failure and a message, never a large allocation or a read outside the file.
//
// Paths are UTF-16 game paths relative to the working folder (the game folder). Diagnostics
// go to the message sink (may be empty). Operations return booleans; nothing throws. Between
// calls the controller holds no work buffer, and keeps open the split file it appends to and
// the index it flushes records to (until the next load or its end). Not thread-safe: one thread at
// a time. The source is split by job: PackCtrl.cc (life cycle, paths), PackIndex.cc (index load and
// save), PackRecords.cc (record writes, lookups), PackSideFiles.cc (split list, key block),
// PackData.cc (adding and reading), PackPackage.cc (packages), PackMaintenance.cc (removal, pack
// check), PackTails.cc (data tails), PackStructure.cc (structural checks and their mend).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileMgr.h"
#include "core/List.h"
#include "core/NedAllocatedObject.h"
#include "core/TinyMap.h"
#include "core/Tinystr.h"
#include "pack/IndexFormat.h"
#include "pack/KeyBlockFormat.h"
#include "pack/PackageReader.h"
#include "pack/PkgFileInfo.h"
#include "pack/PkgSplitInfo.h"
#include "pack/StructureFault.h"
#include "platform/File.h"

namespace pack {

using MessageSink = std::function<void(std::u16string_view text)>;
// Called by a pack check before it takes entry `index` of `count`.
using ProgressFunction = std::function<void(int32_t index, int32_t count)>;

class PackCtrl : public core::NedAllocatedObject {
 public:
  // Largest number of records an index load takes; the rest of a larger file is ignored.
  static constexpr int32_t kMaxEntries = 1 << 24;

  PackCtrl();
  virtual ~PackCtrl();
  PackCtrl(const PackCtrl&) = delete;
  PackCtrl& operator=(const PackCtrl&) = delete;

  // When PackOpen reads the index: at once, or not (the first IndexLoad of the controller's
  // user reads it).
  enum class IndexTiming { kAtOpen, kByFirstLoad };

  // Index side. PackOpen uses ".\pkg" and "pkg.idx", trims "pack.log", loads the index (with
  // kByFirstLoad it only names the files: true).
  bool PackOpen(IndexTiming timing = IndexTiming::kAtOpen);
  // Reads index and split list, after flushing pending records (RecordsFlush); false (nothing
  // loaded) when the index cannot be opened.
  bool IndexLoad();
  // Writes every live entry to a new index beside the old one and renames it over the old
  // one, so a failure at any point leaves the old index whole; rewrites split list and key
  // block. On success the deleted entries leave memory too. False when nothing was replaced.
  bool IndexSave();
  // True when entries, splits or header changed since the last load or successful save, or
  // when the loaded file is not what a save would write (deleted records, a torn tail, a
  // stale record offset, a short header, no file): only then does a save change anything.
  bool IndexChanged() const { return m_indexChanged; }
  // Writes the records of the entries added or removed since the last load, save or flush to
  // the index in place (appended ones at its end), after the header, key block and split list.
  // Needs an existing index file; false (the records stay pending for the next flush or save)
  // when it cannot be written. Adds and removals call it once a batch is full, IndexLoad and
  // the destructor when anything is pending; a process killed before leaves streams without
  // records, which DataTailsCut cuts back.
  bool RecordsFlush();
  // Writes the pending records and closes the files held open; the tables stay in memory (the
  // controller can still find entries, and reopens files when it reads or stores again).
  void Close();
  // The entry keyed by the normalised `path` (deleted ones that are still keyed too), or null.
  PkgFileInfo* FileFind(const char16_t* path);
  void MessagePost(std::u16string_view text);
  void LogTrim();

  // Data side. FileAdd stores `length` bytes as `path` with the three times set to `time`;
  // false (nothing written) when a live entry holds the key or storing fails. The stream is in
  // its split on return; the record follows with the batch (RecordsFlush) or the next save.
  bool FileAdd(const uint8_t* data, uint32_t length, const char16_t* path, int64_t time);
  // True when a live entry holds `key`; drops the key of a deleted entry.
  bool FileExistCheck(const char16_t* key);
  // Split number for new data, a new split when all are full; 0 when no split can be added.
  int32_t SplitSelect();
  // Decompresses the entry into `dest` (capacity bytes). True only when exactly `size` bytes
  // came out; on a damaged stream `dest` holds what was decoded, otherwise it is untouched.
  bool FileRead(const PkgFileInfo* entry, uint8_t* dest, uint32_t capacity);
  // CRC-32C of the entry's uncompressed bytes (of `size` zero bytes when it cannot be read);
  // false, `*crc` untouched, when there is no entry, its record is out of range or memory ran
  // out.
  bool FileCrcGet(const char16_t* path, uint32_t* crc);
  // Unpacks package `folder`/`name` ("_" + file name) into the extraction folder; `*crc`
  // receives the package's CRC. `password` (null: none) deciphers the packages whose path
  // passes PackagePathEnciphered ("\data\db", "map.nif"). `expectedCrc` 0 accepts any package.
  bool PackedFileExtract(const char16_t* password, uint32_t* crc, const char16_t* name,
                         const char16_t* folder, uint32_t expectedCrc);
  // The same into `dest`; `folder` ends with a separator. A package claiming more than
  // `capacity` bytes is refused; on failure `dest` is untouched.
  bool PackedFileLoad(const char16_t* folder, uint8_t* dest, uint32_t capacity,
                      const char16_t* name, const char16_t* password, uint32_t expectedCrc,
                      uint32_t* crc);
  // Takes the index header a package starts with (292 bytes at `head`), as reading a package
  // does: for a package PackageReader checked and decoded. The index changes only when it
  // differs.
  void PackageHeaderAdopt(const uint8_t* head);
  // Stores the file a package held, with FileAdd's rules (key, record, refusal of a live key,
  // nothing left written on failure, errno kept for the caller's message), without computing
  // anything PackageReader::Decode proved already: `data`/`length` are the bytes it decoded and
  // `crc` their CRC-32C (Decoded::crc). `storedStream` is the package's deciphered stream when
  // Decode found it the form a split stores (`storedStreamLength` = Decoded::storedStreamLength);
  // it then goes into the split as it is instead of `data` being encoded again. Null (or an
  // empty file) encodes `data` as FileAdd does.
  bool FileAddPackage(const uint8_t* data, uint32_t length, uint32_t crc,
                      const uint8_t* storedStream, uint32_t storedStreamLength,
                      const char16_t* path, int64_t time);

  // Adding a file whose stored stream arrives in pieces (a large package's, while its decode
  // proves it), with FileAdd's rules. EntryStreamBegin picks the split and the position (its
  // end); EntryStreamWrite appends the next bytes of the stream there; EntryStreamFinish checks
  // the key as FileAdd does and records the entry: the first `streamLength` bytes written are
  // the stream of `length` bytes with CRC-32C `crc`, bytes written past them are cut.
  // EntryStreamAbandon cuts the split back to where the stream began. Until the finish nothing
  // refers to those bytes, and a kill leaves them a tail the next open cuts (DataTails). One
  // stream at a time; a failure abandons it, posts a message and keeps errno for the caller's.
  bool EntryStreamBegin();
  bool EntryStreamWrite(const uint8_t* bytes, size_t length);
  bool EntryStreamFinish(uint32_t length, uint32_t crc, uint32_t streamLength, const char16_t* path,
                         int64_t time);
  void EntryStreamAbandon();

  // Maintenance. FileRemove sets the extraction folder and removes the entry under `path`.
  bool FileRemove(const char16_t* path, const char16_t* extractDir);
  bool EntryRemove(const char16_t* key, PkgFileInfo* entry);
  // Reloads, reads back every entry, removes the empty, unreadable and damaged ones, then
  // saves and reloads the index. True when that save and reload succeeded: every entry then
  // held was read back whole, its bytes matching its recorded CRC-32C.
  bool PackCheck();

  // Data split bytes that no record accounts for: what a process killed between appending a
  // stream and writing its record leaves, or a split cut short (PackTails.cc). `recorded` is the
  // end of the last stream any record (deleted ones included) places inside the split (one
  // that ends past the file's end places none), `actual` the file's size; a split file beyond
  // the split list counts with `recorded` 0.
  struct DataTail {
    int32_t splitNo = 0;
    uint64_t recorded = 0;
    uint64_t actual = 0;
  };
  std::vector<DataTail> DataTails();
  // Reloads the index and cuts every such tail back to `recorded`; returns the tails cut (one
  // that could not be cut is left out and named through the message sink). Only the holder of
  // the install folder's lock may call this: another writer's stream in flight looks the same.
  std::vector<DataTail> DataTailsCut();

  // The structural faults of the loaded pack (StructureFault.h, PackStructure.cc), found from the
  // index, the split list and the files' sizes alone: no data byte is read. Changes nothing.
  std::vector<StructureFault> StructureFaults();
  // Rebuilds the split list from the index when it disagrees with it, and writes it; true when
  // it did. Entries, splits' data and the index file stay as they are.
  bool SplitListRepair();
  // At a session's start, for the holder of the install folder's lock only (as DataTailsCut):
  // reloads the index, finds the structural faults, rebuilds a damaged split list, cuts the data
  // tails, and marks deleted every entry whose record is faulty, so that its file is missing to
  // the compare (the removals reach the index with the next batch or save).
  struct StructureRepairResult {
    std::vector<StructureFault> faults;  // as found, before the mend
    std::vector<DataTail> tails;         // cut back
  };
  StructureRepairResult StructureRepair();

  void SetMessageSink(MessageSink sink) { m_messageSink = std::move(sink); }
  void SetProgress(ProgressFunction progress) { m_progress = std::move(progress); }
  void SetFastCompression(bool fast) { m_fastCompression = fast; }
  // The level FileAdd encodes streams at.
  int StreamLevel() const { return m_fastCompression ? 1 : 9; }
  void SetExtractDir(const char16_t* folder) { m_extractDir.Assign(folder); }
  const core::List<PkgFileInfo*>& Entries() const { return m_entries; }
  const core::List<PkgSplitInfo*>& Splits() const { return m_splits; }
  // The game path of data split `splitNo`, for readers with handles of their own.
  std::string SplitFileName(int32_t splitNo) const { return Narrow(SplitPath(splitNo)); }
  core::TinyMap<PkgFileInfo*>& KeyMap() { return m_keyMap; }

 private:
  // PackCtrl.cc: names of the pack files ("%s\\%s.idx" and so on) from the cut index name.
  core::Tinystr PackFilePath(const char16_t* pattern) const;
  core::Tinystr SplitPath(int32_t splitNo) const;
  static std::string Narrow(const core::Tinystr& path);
  void EntriesFree();
  template <typename... Args>
  void MessageFormat(const char16_t* pattern, const Args&... args) {
    if (m_messageSink) MessagePost(core::FormatString(pattern, args...));
  }

  // PackIndex.cc
  // IndexLoad's reading part: entries, keys and splits from the files.
  bool IndexRead();
  bool HeaderWrite(platform::File& index);
  // True when the whole header was read.
  bool HeaderRead(platform::File& index);
  bool RecordsWrite(platform::File& index, uint32_t* offsets);
  void DeletedEntriesDrop();

  // PackRecords.cc: keys `entry` under its record's key; a later entry replaces an earlier.
  void KeyInsert(PkgFileInfo* entry);
  // Notes a changed entry for the next flush and flushes when the batch is full.
  void RecordPending(PkgFileInfo* entry, uint32_t streamBytes);
  // After a load or save: every record in memory is the file's.
  void RecordsWritten();
  bool RecordsPending() const {
    return m_recordsWritten < m_entries.Count() || !m_removedPending.empty();
  }
  // Closes the split file kept for appends and the index kept for flushes.
  void WriteFilesClose();
  // Puts the bytes appended to the split file kept open on the disk (fdatasync) unless they are
  // there already: before any record that names them is written, and before that file is let
  // go. False, also at every later call until the index is read again, once a flush failed:
  // the kernel forgets a failed write-back, so those bytes may be gone and no record may name
  // them.
  bool AppendedDataSync();

  // PackTails.cc: DataTailsCut without the reload.
  std::vector<DataTail> TailsCut();

  // PackStructure.cc: the record faults and what the sound records say of each split.
  struct StructureScan;
  StructureScan ScanStructure();
  // The first way the split list disagrees with `scan` or with itself; empty when it agrees.
  std::string SplitListDisagreement(const StructureScan& scan) const;

  // PackSideFiles.cc
  void SplitListWrite();
  void SplitListRead();
  void KeyBlockWrite();

  // PackData.cc
  bool CompressionBufSizeSet(uint32_t outCapacity, uint32_t inLength);
  bool InBufReserve(uint32_t length);
  // FileAdd's steps for both adders: key and size checks, a split, the stream appended, the
  // entry recorded. `stream` null: `data` is encoded here; else `streamLength` bytes at `stream`
  // are `data`'s stored form. `crc` is the CRC-32C of `data`.
  bool EntryAdd(const uint8_t* data, uint32_t length, uint32_t crc, const uint8_t* stream,
                uint32_t streamLength, const char16_t* path, int64_t time);
  // EntryAdd's steps, for the streamed adds too: the key and size checks (false, with the
  // message posted, for a live key, a name too long, a size past the cap or missing data), and
  // the record of a stream of `streamLength` bytes at m_writePos of split `splitNo`.
  bool EntryAdmit(const char16_t* path, uint32_t length, bool dataMissing);
  bool EntryRecord(int32_t splitNo, uint32_t length, uint32_t crc, uint32_t streamLength,
                   const char16_t* path, int64_t time);
  // Opens split `splitNo` as m_appendFile (unless it is open already, after a data sync of the
  // one open) and sets m_writePos to its end.
  bool AppendFileOpen(int32_t splitNo);
  // Encodes `length` bytes into m_outBuf (m_outSize becomes the stream's length).
  bool StreamEncode(const uint8_t* data, uint32_t length, const char16_t* path);
  // Appends `length` stream bytes to split `splitNo` at its end (m_writePos); on failure
  // nothing stays appended and errno tells why.
  bool StreamAppend(int32_t splitNo, const uint8_t* stream, uint32_t length);
  void BuffersRelease();
  // Opens the entry's split as m_readFile (unless it is open already) and checks that the
  // record fits the file.
  bool EntryOpen(const PkgFileInfo& entry);
  // Reads the opened entry's stream and decompresses it into `dest`.
  bool EntryDecode(const PkgFileInfo& entry, uint8_t* dest, uint32_t capacity);

  // PackPackage.cc: a package file opened and checked (its record in `*record`), then read
  // whole and decoded into m_outBuf; failures post PackageReader::Message.
  bool PackageOpen(const core::Tinystr& path, const char16_t* name, uint32_t expectedCrc,
                   uint32_t* crc, uint32_t capacity, PkgFileInfo* record);
  bool PackageDecode(const core::Tinystr& path, const char16_t* name, const char16_t* password,
                     const PkgFileInfo& record);
  void PackageMessagePost(PackageReader::Status status, const PkgFileInfo& record,
                          const char16_t* name);

  core::Tinystr m_packDir;
  core::Tinystr m_indexName;
  core::Tinystr m_extractDir;
  uint8_t m_header[index_format::kHeaderSize];
  uint8_t m_keyBlock[key_block_format::kBlockSize];
  core::List<PkgFileInfo*> m_entries;  // owned
  core::TinyMap<PkgFileInfo*> m_keyMap;
  core::List<PkgSplitInfo*> m_splits;  // owned
  uint32_t m_indexPos = 0;
  bool m_indexChanged = true;  // see IndexChanged
  MessageSink m_messageSink;
  ProgressFunction m_progress;
  core::FileMgr m_fileMgr;

  bool m_fastCompression = false;
  std::unique_ptr<uint8_t[]> m_inBuf;
  uint32_t m_inSize = 0;
  std::unique_ptr<uint8_t[]> m_outBuf;
  uint32_t m_outSize = 0;
  uint32_t m_writePos = 0;
  platform::File m_writeFile;
  platform::File m_appendFile;  // split m_appendSplitNo, kept open from one add to the next
  int32_t m_appendSplitNo = 0;
  bool m_appendUnsynced = false;    // m_appendFile got bytes since its last data sync
  int32_t m_streamSplitNo = 0;      // the split of the stream begun, 0: none
  uint32_t m_streamStart = 0;       // where in it the stream begins
  uint64_t m_streamWritten = 0;     // bytes of it written
  bool m_appendSyncFailed = false;  // a data sync failed since the index was last read
  platform::File m_indexFile;       // the index, kept open from one flush to the next
  int32_t m_recordsWritten = 0;     // entries [0, m_recordsWritten) had their record written
  std::vector<PkgFileInfo*> m_removedPending;  // written entries removed since
  int32_t m_changesPending = 0;                // since the last flush
  uint64_t m_bytesPending = 0;                 // stream bytes appended since the last flush
  platform::File m_readFile;
  int32_t m_readSplitNo = 0;  // the split m_readFile holds open for entry reads, or 0
  int64_t m_readSplitSize = -1;
};

// The process-wide controller. PackCtrlCreate makes it (fast compression, an empty message
// sink) and returns PackOpen's result for `timing`; false and nothing done when it exists
// already.
// PackCtrlClose writes what is pending and closes its files (PackCtrl::Close): at the end of a
// process that leaves freeing its tables to the process's end. PackCtrlRelease destroys it;
// both are safe to call again. Call all from one thread.
bool PackCtrlCreate(PackCtrl::IndexTiming timing = PackCtrl::IndexTiming::kAtOpen);
void PackCtrlClose();
void PackCtrlRelease();
PackCtrl* PackCtrlInstance();

}  // namespace pack
