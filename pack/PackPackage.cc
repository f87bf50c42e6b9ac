// Single-file packages, read from their files and written.
//
// PackageReader checks and decodes a package; here the controller reads one from its file: the
// header and record first, held to the file's real length and the caller's capacity before
// anything is allocated, then the package whole into the input buffer, decoded into the output
// buffer. A given password deciphers the stream only when the package path passes
// PackagePathEnciphered. Reading a package also copies its header over the controller's own, as
// the game's tools always did (headers are ignored on load).
#include <cstring>

#include "core/CCrc32.h"
#include "core/PkStreamCipher.h"
#include "core/TextCodec.h"
#include "pack/PackCtrl.h"
#include "pack/PackageBuild.h"
#include "pack/PackageCipherRule.h"
#include "pack/PackageFormat.h"
#include "pack/PackageReader.h"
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

// The cipher's key: the password's 8-bit text.
std::string CipherKey(const char16_t* password) {
  return core::ToNarrow(std::u16string_view(password, core::WideLength(password)));
}

}  // namespace

// Opens the package file as m_readFile, adopts its header and checks its record against the
// file's length (PackageReader::RecordCheck); `*crc` receives the record's CRC.
bool PackCtrl::PackageOpen(const core::Tinystr& path, const char16_t* name, uint32_t expectedCrc,
                           uint32_t* crc, uint32_t capacity, PkgFileInfo* record) {
  m_readFile = platform::File::Open(Narrow(path), platform::File::Mode::kRead);
  if (!m_readFile.IsOpen()) return false;
  uint8_t head[pf::kStreamOffset];
  if (m_readFile.ReadAt(head, sizeof head, 0) != static_cast<int64_t>(sizeof head)) return false;
  const int64_t fileSize = m_readFile.Size();
  const PackageReader reader(head, sizeof head);
  PackageHeaderAdopt(reader.Header());
  *record = reader.Record();
  *crc = record->crc;
  const PackageReader::Status status = PackageReader::RecordCheck(
      *record, fileSize < 0 ? 0 : static_cast<uint64_t>(fileSize), expectedCrc, capacity);
  if (status != PackageReader::Status::kOk) {
    PackageMessagePost(status, *record, name);
    return false;
  }
  return true;
}

// Reads the opened package whole into m_inBuf and decodes it into m_outBuf (size + 1 bytes),
// deciphered when a password is given and the path asks for it.
bool PackCtrl::PackageDecode(const core::Tinystr& path, const char16_t* name,
                             const char16_t* password, const PkgFileInfo& record) {
  if (!CompressionBufSizeSet(record.size + 1, record.storedSize) ||
      m_readFile.ReadAt(m_inBuf.get(), record.storedSize, 0) != record.storedSize) {
    return false;
  }
  const std::string key = password != nullptr ? CipherKey(password) : std::string();
  const bool enciphered = password != nullptr && PackagePathEnciphered(path.View());
  PackageReader reader(m_inBuf.get(), record.storedSize);
  const PackageReader::Decoded decoded =
      reader.Decode(0, enciphered ? key.c_str() : nullptr, m_outBuf.get(), m_outSize);
  if (decoded.status != PackageReader::Status::kOk) {
    PackageMessagePost(decoded.status, reader.Record(), name);
    return false;
  }
  return true;
}

void PackCtrl::PackageMessagePost(PackageReader::Status status, const PkgFileInfo& record,
                                  const char16_t* name) {
  const std::u16string message = PackageReader::Message(status, record, name);
  if (!message.empty() && m_messageSink) MessagePost(message);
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
    done = m_writeFile.IsOpen() && PackageDecode(path, name, password, record) &&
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
                    PackageDecode(path, name, password, record);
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
    core::PkStreamCipher().Process(CipherKey(password).c_str(), package->data() + pf::kStreamOffset,
                                   static_cast<int32_t>(streamLength),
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
