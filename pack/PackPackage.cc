// Single-file packages, read and written.
//
// A package is a 292-byte index header, one 592-byte index record and one stored stream from
// offset 884 to the end (PackageFormat.h). Of the record, crc and size describe the unpacked
// file, storedSize is the length of the whole package and name serves in messages. The stream
// is enciphered with the PKWARE stream cipher when the package was made with a password; the
// reader deciphers it only when given a password and the package path contains "\data\db" or
// "map.nif".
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
#include "pack/codec/StreamCodec.h"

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

// Steps shared by both unpack operations: open the package, read header and record, check the
// CRC and hold the record to the file and to `capacity`, then make the extraction folder.
bool PackCtrl::PackageOpen(const core::Tinystr& path, const char16_t* name, uint32_t expectedCrc,
                           uint32_t* crc, uint32_t capacity, PkgFileInfo* record) {
  m_readFile = platform::File::Open(Narrow(path), platform::File::Mode::kRead);
  if (!m_readFile.IsOpen()) return false;
  uint8_t head[pf::kStreamOffset];
  if (m_readFile.ReadAt(head, sizeof head, 0) != static_cast<int64_t>(sizeof head)) return false;
  // A save writes this header: the index changes only when it differs.
  if (std::memcmp(m_header, head, sizeof m_header) != 0) {
    std::memcpy(m_header, head, sizeof m_header);
    m_indexChanged = true;
  }
  RecordDecode(head + pf::kRecordOffset, record);
  *crc = record->crc;
  if (expectedCrc != 0 && expectedCrc != record->crc) return false;
  const int64_t fileSize = m_readFile.Size();
  if (record->storedSize < pf::kStreamOffset || fileSize < record->storedSize) {
    MessageFormat(u"%s package length %u does not match its file", name, record->storedSize);
    return false;
  }
  const uint32_t streamLength = record->storedSize - static_cast<uint32_t>(pf::kStreamOffset);
  if (!sff::SizeFitsStream(record->size, streamLength) || record->size > capacity) {
    MessageFormat(u"%s package size %u refused", name, record->size);
    return false;
  }
  if (!core::FileMgr::PathExists(m_extractDir.Text(), false)) {
    m_fileMgr.DirCreate(m_extractDir.Text());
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
  size_t produced = m_outSize;
  const int rc = StreamDecompress(m_outBuf.get(), &produced, m_inBuf.get(), streamLength);
  if (rc != kStreamOk || produced != record.size) {
    MessageFormat(u"%s File Decompress to mem Error\n", record.name);
    return false;
  }
  return true;
}

bool PackCtrl::PackedFileExtract(const char16_t* password, uint32_t* crc, const char16_t* name,
                                 const char16_t* folder, uint32_t expectedCrc) {
  if (!PackageName(name)) return false;
  core::Tinystr path;
  path.Format(u"%s/%s", folder ? folder : u"", name);
  PkgFileInfo record;
  bool done = PackageOpen(path, name, expectedCrc, crc, kNoLimit, &record);
  if (done) {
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
