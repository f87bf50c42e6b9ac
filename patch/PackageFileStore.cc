#include "patch/PackageFileStore.h"

#include <algorithm>
#include <cerrno>
#include <span>

#include "pack/PackageFileDecoder.h"
#include "patch/Sha256.h"
#include "platform/FileSystem.h"

namespace patch {
namespace {

class DigestObserver final : public pack::DecodedBytesObserver {
 public:
  void Piece(const uint8_t* bytes, size_t length) override {
    m_sha.Update(std::span<const uint8_t>(bytes, length));
  }
  Sha256Digest Finish() { return m_sha.Finish(); }

 private:
  Sha256 m_sha;
};

// The stream into the pack's split.
class PackOutput final : public pack::StreamOutput {
 public:
  PackOutput(pack::PackCtrl& pack, int& error) : m_pack(pack), m_error(error) {}
  bool Write(const uint8_t* bytes, size_t length) override {
    if (m_pack.EntryStreamWrite(bytes, length)) return true;
    m_error = errno != 0 ? errno : EIO;
    return false;
  }

 private:
  pack::PackCtrl& m_pack;
  int& m_error;
};

// The decoded bytes into the loose file; its first bytes kept.
class LooseOutput final : public pack::StreamOutput {
 public:
  LooseOutput(platform::File& file, std::string& start, int& error)
      : m_file(file), m_start(start), m_error(error) {}
  bool Write(const uint8_t* bytes, size_t length) override {
    if (m_start.size() < PackageFileStore::kStartBytes) {
      const size_t n = std::min(length, PackageFileStore::kStartBytes - m_start.size());
      m_start.append(reinterpret_cast<const char*>(bytes), n);
    }
    if (m_file.WriteAll(bytes, length)) return true;
    m_error = m_file.Error() != 0 ? m_file.Error() : EIO;
    return false;
  }

 private:
  platform::File& m_file;
  std::string& m_start;
  int& m_error;
};

}  // namespace

DecodedPackage PackageFileStore::Decode(const std::string& packagePath, const PackageJob& job,
                                        Target target, const std::string& loosePath) {
  Abandon();
  m_writeError = 0;
  DecodedPackage result;
  platform::File file = platform::File::Open(packagePath, platform::File::Mode::kRead);
  result.arrived = file.IsOpen();
  if (!result.arrived) return result;
  pack::PackageFileDecoder decoder(file);
  using Status = pack::PackageReader::Status;
  if (decoder.HasRecord()) {
    result.package.assign(decoder.Head(), decoder.Head() + pack::package_format::kStreamOffset);
    result.packageCrc = decoder.Record().crc;
  }
  DigestObserver packageDigest;
  DigestObserver dataDigest;
  pack::PackageFileDecoder::Outputs outputs;
  if (job.digests) {
    outputs.received = &packageDigest;
    outputs.decoded = &dataDigest;
  }
  PackOutput packOutput(m_pack, m_writeError);
  LooseOutput looseOutput(m_loose, m_looseStart, m_writeError);
  const bool sizeListed = decoder.HasRecord() && decoder.Record().size == job.length;
  if (sizeListed && target == Target::kPack) {
    m_streaming = m_pack.EntryStreamBegin();
    if (!m_streaming) {
      m_writeError = errno != 0 ? errno : EIO;
      return result;
    }
    outputs.stream = &packOutput;
  } else if (sizeListed && target == Target::kLoose) {
    m_loose = platform::File::Open(loosePath, platform::File::Mode::kWrite);
    if (!m_loose.IsOpen()) {
      m_writeError = m_loose.Error() != 0 ? m_loose.Error() : EIO;
      return result;
    }
    m_loosePath = loosePath;
    m_looseStart.clear();
    outputs.data = &looseOutput;
  }
  const pack::PackageFileDecoder::Decoded decoded = decoder.Decode(
      job.expectedCrc, job.password.empty() ? nullptr : job.password.c_str(), job.length, outputs);
  result.status = decoded.status;
  // The session stores the listed length: a record naming another size is bad data here.
  if (result.status == Status::kOk && !sizeListed) result.status = Status::kWrongSize;
  result.decoded = result.status == Status::kOk;
  if (job.digests) result.packageDigest = packageDigest.Finish();
  if (!result.decoded) {
    Abandon();
    return result;
  }
  if (job.digests) result.dataDigest = dataDigest.Finish();
  result.crc = decoded.crc;
  result.storedStreamLength = decoded.streamLength;
  m_streamLength = decoded.streamLength;
  return result;
}

bool PackageFileStore::CommitToPack(uint32_t size, uint32_t crc, const char16_t* key,
                                    int64_t time) {
  if (!m_streaming) {
    errno = EINVAL;
    return false;
  }
  m_streaming = false;
  return m_pack.EntryStreamFinish(size, crc, m_streamLength, key, time);
}

void PackageFileStore::Abandon() {
  if (m_streaming) m_pack.EntryStreamAbandon();
  m_streaming = false;
  m_loose = platform::File();
  if (!m_loosePath.empty()) platform::RemoveFile(m_loosePath);
  m_loosePath.clear();
}

}  // namespace patch
