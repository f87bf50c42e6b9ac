// Single-file packages, read and written.
//
// A package is a 292-byte index header, one 592-byte index record and one stored stream from
// offset 884 to the end (PackageFormat.h). Of the record, crc and size describe the unpacked
// file, storedSize is the length of the whole package and name serves in messages. The stream
// is enciphered with the PKWARE stream cipher when the package was made with a password; the
// reader deciphers it only when given a password and the package path contains "\data\db" or
// "map.nif".
//
// A package is read from its file or from memory (PackedBufferLoad: a download kept in memory;
// there is no folder there, so a given password always deciphers). FileAddPackage stores the
// package's own stream when it is the stored form of the proved bytes, so a downloaded file is
// not encoded a second time.
//
// Packages come from the network: storedSize must lie between 884 and the real file length,
// and size must be producible by the stream, within the caps and the caller's destination,
// before anything is allocated. A stream that does not unpack to exactly `size` bytes is
// refused. Reading a package also copies its header over the controller's own, as the game's
// tools always did (headers are ignored on load).
#include <algorithm>
#include <cstring>

#include "core/CCrc32.h"
#include "core/PkStreamCipher.h"
#include "core/TextCodec.h"
#include "pack/PackCtrl.h"
#include "pack/PackageBuild.h"
#include "pack/PackageFormat.h"
#include "pack/SplitFileFormat.h"
#include "pack/codec/Adler32.h"
#include "pack/codec/StreamCodec.h"
#include "pack/codec/StreamFormat.h"

namespace pack {
namespace {

namespace pf = package_format;
namespace sff = split_file_format;

constexpr uint32_t kNoLimit = sff::kMaxEntrySize;

bool PackageName(const char16_t* name) {
  return name != nullptr && name[0] == pf::kNamePrefix;
}

bool Enciphered(const core::Tinystr& path) {
  return path.Contains(u"\\data\\db") || path.Contains(u"map.nif");
}

void Cipher(const char16_t* password, uint8_t* data, size_t length, int mode) {
  const std::string key = core::ToNarrow(std::u16string_view(password, core::WideLength(password)));
  core::PkStreamCipher().Process(key.c_str(), data, static_cast<int32_t>(length), mode);
}

}  // namespace

// Holds a package's header and record (the first 884 of `packageLength` bytes at `head`) to the
// package's length and to `capacity`, after checking the CRC; `*crc` receives the record's.
bool PackCtrl::PackageCheck(const uint8_t* head, uint64_t packageLength, const char16_t* name,
                            uint32_t expectedCrc, uint32_t* crc, uint32_t capacity,
                            PkgFileInfo* record) {
  PackageHeaderAdopt(head);
  RecordDecode(head + pf::kRecordOffset, record);
  *crc = record->crc;
  if (expectedCrc != 0 && expectedCrc != record->crc) return false;
  if (record->storedSize < pf::kStreamOffset || packageLength < record->storedSize) {
    MessageFormat(u"%s package length %u does not match its file", name, record->storedSize);
    return false;
  }
  const uint32_t streamLength = record->storedSize - static_cast<uint32_t>(pf::kStreamOffset);
  if (!sff::SizeFitsStream(record->size, streamLength) || record->size > capacity) {
    MessageFormat(u"%s package size %u refused", name, record->size);
    return false;
  }
  return true;
}

void PackCtrl::PackageHeaderAdopt(const uint8_t* head) {
  // A save writes this header: the index changes only when it differs.
  if (std::memcmp(m_header, head, sizeof m_header) != 0) {
    std::memcpy(m_header, head, sizeof m_header);
    m_indexChanged = true;
  }
}

// Opens the package file as m_readFile and checks it (PackageCheck).
bool PackCtrl::PackageOpen(const core::Tinystr& path, const char16_t* name, uint32_t expectedCrc,
                           uint32_t* crc, uint32_t capacity, PkgFileInfo* record) {
  m_readFile = platform::File::Open(Narrow(path), platform::File::Mode::kRead);
  if (!m_readFile.IsOpen()) return false;
  uint8_t head[pf::kStreamOffset];
  if (m_readFile.ReadAt(head, sizeof head, 0) != static_cast<int64_t>(sizeof head)) return false;
  const int64_t fileSize = m_readFile.Size();
  return PackageCheck(head, fileSize < 0 ? 0 : static_cast<uint64_t>(fileSize), name, expectedCrc,
                      crc, capacity, record);
}

// Decodes a checked package's (deciphered) stream into `dest`; exactly record.size bytes must
// come out.
bool PackCtrl::PackageStreamDecode(const uint8_t* stream, uint32_t streamLength,
                                   const PkgFileInfo& record, uint8_t* dest, uint32_t capacity) {
  uint8_t none = 0;  // the codec wants somewhere to write even when nothing is wanted
  size_t produced = dest ? capacity : 0;
  const int rc = StreamDecompress(dest ? dest : &none, &produced, stream, streamLength);
  if (rc != kStreamOk || produced != record.size) {
    MessageFormat(u"%s File Decompress to mem Error\n", record.name);
    return false;
  }
  return true;
}

// Reads the checked package's stream, deciphers it when asked and unpacks it into m_outBuf.
bool PackCtrl::PackageStreamUnpack(const core::Tinystr& path, const char16_t* password,
                                   const PkgFileInfo& record) {
  const uint32_t streamLength = record.storedSize - static_cast<uint32_t>(pf::kStreamOffset);
  if (!CompressionBufSizeSet(record.size + 1, streamLength) ||
      m_readFile.ReadAt(m_inBuf.get(), streamLength, pf::kStreamOffset) != streamLength) {
    return false;
  }
  if (password != nullptr && Enciphered(path)) {
    Cipher(password, m_inBuf.get(), streamLength, core::PkStreamCipher::kDecipherInPlace);
  }
  return PackageStreamDecode(m_inBuf.get(), streamLength, record, m_outBuf.get(), m_outSize);
}

bool PackCtrl::PackedFileExtract(const char16_t* password, uint32_t* crc, const char16_t* name,
                                 const char16_t* folder, uint32_t expectedCrc) {
  if (!PackageName(name)) return false;
  core::Tinystr path;
  path.Format(u"%s/%s", folder ? folder : u"", name);
  PkgFileInfo record;
  bool done = PackageOpen(path, name, expectedCrc, crc, kNoLimit, &record);
  if (done) {
    if (!core::FileMgr::PathExists(m_extractDir.Text(), false)) {
      m_fileMgr.DirCreate(m_extractDir.Text());
    }
    // Created before the stream is unpacked: a bad stream leaves an empty file.
    core::Tinystr out;
    out.Format(u"%s\\%s", m_extractDir, name + 1);
    m_writeFile = platform::File::Open(Narrow(out), platform::File::Mode::kWrite);
    done = m_writeFile.IsOpen() && PackageStreamUnpack(path, password, record) &&
           m_writeFile.WriteAll(m_outBuf.get(), record.size) && m_writeFile.Close();
  }
  BuffersRelease();
  return done;
}

bool PackCtrl::PackedFileLoad(const char16_t* folder, uint8_t* dest, uint32_t capacity,
                              const char16_t* name, const char16_t* password, uint32_t expectedCrc,
                              uint32_t* crc) {
  if (!PackageName(name)) return false;
  core::Tinystr path;
  path.Format(u"%s%s", folder ? folder : u"", name);
  PkgFileInfo record;
  const bool done = PackageOpen(path, name, expectedCrc, crc, dest ? capacity : 0, &record) &&
                    PackageStreamUnpack(path, password, record);
  if (done && record.size != 0) std::memcpy(dest, m_outBuf.get(), record.size);
  BuffersRelease();
  return done;
}

bool PackCtrl::PackedBufferLoad(const uint8_t* package, size_t length, const char16_t* name,
                                uint8_t* dest, uint32_t capacity, const char16_t* password,
                                uint32_t expectedCrc, uint32_t* crc) {
  if (!PackageName(name) || package == nullptr || length < pf::kStreamOffset) return false;
  PkgFileInfo record;
  if (!PackageCheck(package, length, name, expectedCrc, crc, dest ? capacity : 0, &record)) {
    return false;
  }
  const uint32_t streamLength = record.storedSize - static_cast<uint32_t>(pf::kStreamOffset);
  const uint8_t* stream = package + pf::kStreamOffset;
  if (password != nullptr) {
    // The caller's bytes stay as they are: the stream is deciphered in the input buffer.
    if (!InBufReserve(streamLength)) return false;
    std::memcpy(m_inBuf.get(), stream, streamLength);
    Cipher(password, m_inBuf.get(), streamLength, core::PkStreamCipher::kDecipherInPlace);
    stream = m_inBuf.get();
  }
  const bool done = PackageStreamDecode(stream, streamLength, record, dest, dest ? capacity : 0);
  if (done && password != nullptr) {
    // Kept for the FileAddPackage of this package: the cipher is slow, one pass is enough.
    m_inBufSource = package + pf::kStreamOffset;
    m_inBufSourceLength = streamLength;
  } else {
    BuffersRelease();
  }
  return done;
}

bool PackCtrl::PackageStreamTake(const uint8_t* package, size_t packageLength,
                                 const char16_t* password, const uint8_t* data, uint32_t length,
                                 uint32_t crc, const uint8_t** stream, uint32_t* streamLength) {
  if (package == nullptr || packageLength < pf::kStreamOffset) return false;
  PkgFileInfo record;
  RecordDecode(package + pf::kRecordOffset, &record);
  if (record.size != length || record.crc != crc || record.storedSize > packageLength ||
      record.storedSize < pf::kStreamOffset + codec::kHeaderSize + codec::kTrailerSize) {
    return false;
  }
  const uint32_t taken = record.storedSize - static_cast<uint32_t>(pf::kStreamOffset);
  if (!sff::SizeFitsStream(length, taken)) return false;
  const uint8_t* bytes = package + pf::kStreamOffset;
  if (password != nullptr && m_inBufSource == bytes && m_inBufSourceLength == taken) {
    bytes = m_inBuf.get();  // deciphered by PackedBufferLoad; the checks below still hold it
  } else if (password != nullptr) {
    if (!InBufReserve(taken)) return false;
    std::memcpy(m_inBuf.get(), bytes, taken);
    Cipher(password, m_inBuf.get(), taken, core::PkStreamCipher::kDecipherInPlace);
    bytes = m_inBuf.get();
  }
  // The form a split stores: a stream header the reader accepts, and a trailer that closes
  // exactly these bytes, so the stream neither carries bytes after it nor belongs to other data.
  const unsigned cmf = bytes[0];
  const unsigned flg = bytes[1];
  const uint8_t* trailer = bytes + taken - codec::kTrailerSize;
  const uint32_t adler = uint32_t{trailer[0]} << 24 | uint32_t{trailer[1]} << 16 |
                         uint32_t{trailer[2]} << 8 | trailer[3];
  if ((cmf & 0x0f) != codec::kMethodDeflate || (cmf >> codec::kCinfoShift) > codec::kCinfoMaxRead ||
      (flg & codec::kFlagPresetDictionary) != 0 ||
      (cmf * 256 + flg) % codec::kHeaderCheckModulus != 0 ||
      adler != codec::Adler32(codec::kAdler32Initial, data, length)) {
    return false;
  }
  *stream = bytes;
  *streamLength = taken;
  return true;
}

bool PackageBuild(const uint8_t* data, uint32_t length, const char16_t* name, int64_t time,
                  const char16_t* password, int level, std::vector<uint8_t>* package) {
  package->clear();
  PkgFileInfo record;
  record.name = core::ToNarrow(std::u16string_view(name ? name : u"", core::WideLength(name)));
  if (length > sff::kMaxEntrySize || (length != 0 && data == nullptr) ||
      record.name.size() >= index_format::kTextFieldSize) {
    return false;
  }
  const size_t bound = StreamCompressBound(length);
  package->resize(pf::kStreamOffset + bound);
  size_t streamLength = bound;
  uint8_t none = 0;
  if (StreamCompress(package->data() + pf::kStreamOffset, &streamLength, data ? data : &none,
                     length, level) != kStreamOk ||
      pf::kStreamOffset + streamLength > sff::kMaxStoredSize) {
    package->clear();
    return false;
  }
  package->resize(pf::kStreamOffset + streamLength);
  if (password != nullptr) {
    Cipher(password, package->data() + pf::kStreamOffset, streamLength,
           core::PkStreamCipher::kEncipherInPlace);
  }
  record.dataOffset = pf::kStreamOffset;
  record.recordOffset = pf::kRecordOffset;
  record.storedSize = static_cast<uint32_t>(package->size());
  record.crc = core::CCrc32().Crc32cBuffer(data, length);
  record.attrib = index_format::kArchiveAttrib;
  record.timeCreate = record.timeAccess = record.timeWrite = time;
  record.size = length;
  index_format::HeaderInit(package->data());
  RecordEncode(record, package->data() + pf::kRecordOffset);
  return true;
}

}  // namespace pack
