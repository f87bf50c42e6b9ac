/*
 * Streams one package file through the decoder into the pack's split, a loose file or nowhere, and
 * leaves claiming the result to a second step. Decode() connects the decoder to small sinks and
 * observers that hold references to the store's m_stopped and m_writeError, so a stop seen on the
 * decoded side makes the next write fail, and a failed write leaves its cause behind. A successful
 * Decode() is followed by CommitToPack() or by the caller taking the loose file; Abandon() undoes
 * whatever was begun and not handed over.
 */
#include "patch/PackageFileStore.h"

#include <algorithm>
#include <cerrno>
#include <span>

#include "pack/PackageFileDecoder.h"
#include "patch/DigestObserver.h"
#include "patch/Sha256.h"
#include "platform/FileSystem.h"

namespace patch {
namespace {

// Ends the decode at the next piece once the session's stop flag is set.
class StopCheck final : public pack::DecodedBytesObserver {
 public:
  StopCheck(const std::atomic<bool>* stop, bool& stopped) : m_stop(stop), m_stopped(stopped) {}
  void Piece(const uint8_t*, size_t) override {
    // Only ever sets the flag: the outputs read the same bool, so once set it keeps refusing their
    // writes until the end of the decode.
    if (m_stop != nullptr && m_stop->load()) m_stopped = true;
  }

 private:
  const std::atomic<bool>* m_stop;
  bool& m_stopped;
};

// The stream into the pack's split; refused once stopped.
class PackOutput final : public pack::StreamOutput {
 public:
  PackOutput(pack::PackCtrl& pack, int& error, const bool& stopped)
      : m_pack(pack), m_error(error), m_stopped(stopped) {}
  bool Write(const uint8_t* bytes, size_t length) override {
    if (m_stopped) return false;
    if (m_pack.EntryStreamWrite(bytes, length)) return true;
    // EIO stands in when errno is 0, so a refused write cannot look like no error in WriteError().
    m_error = errno != 0 ? errno : EIO;
    return false;
  }

 private:
  pack::PackCtrl& m_pack;
  int& m_error;
  const bool& m_stopped;
};

// The decoded bytes into the loose file; its first bytes kept.
class LooseOutput final : public pack::StreamOutput {
 public:
  LooseOutput(platform::File& file, std::string& start, int& error, const bool& stopped)
      : m_file(file), m_start(start), m_error(error), m_stopped(stopped) {}
  bool Write(const uint8_t* bytes, size_t length) override {
    if (m_stopped) return false;
    if (m_start.size() < PackageFileStore::kStartBytes) {
      // Pieces may be shorter than the 16 bytes wanted: after one of 10 bytes, the next of 4096
      // adds min(4096, 6) = 6, and later ones add nothing.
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
  const bool& m_stopped;
};

// The decoded bytes to the digest and the stop check.
class DecodedPieces final : public pack::DecodedBytesObserver {
 public:
  // `digest` is null when the job asks for no digests; the stop check runs either way.
  DecodedPieces(pack::DecodedBytesObserver* digest, StopCheck& stop)
      : m_digest(digest), m_stop(stop) {}
  void Piece(const uint8_t* bytes, size_t length) override {
    if (m_digest != nullptr) m_digest->Piece(bytes, length);
    m_stop.Piece(bytes, length);
  }

 private:
  pack::DecodedBytesObserver* m_digest;
  StopCheck& m_stop;
};

}  // namespace

DecodedPackage PackageFileStore::Decode(const std::string& packagePath, const PackageJob& job,
                                        Target target, const std::string& loosePath) {
  // Drops what an earlier Decode() left uncommitted, so one store can serve several packages in
  // turn.
  Abandon();
  m_writeError = 0;
  m_stopped = false;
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
  StopCheck stopCheck(m_stop, m_stopped);
  DecodedPieces decodedPieces(job.digests ? &dataDigest : nullptr, stopCheck);
  pack::PackageFileDecoder::Outputs outputs;
  if (job.digests) outputs.received = &packageDigest;
  outputs.decoded = &decodedPieces;
  PackOutput packOutput(m_pack, m_writeError, m_stopped);
  LooseOutput looseOutput(m_loose, m_looseStart, m_writeError, m_stopped);
  // On a size mismatch no output is attached, so the target is never opened or written; the decode
  // still runs, and a kOk from it becomes kWrongSize below.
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
    // Set only after the open succeeded: from here on Abandon() deletes this path.
    m_loosePath = loosePath;
    m_looseStart.clear();
    outputs.data = &looseOutput;
  }
  const pack::PackageFileDecoder::Decoded decoded = decoder.Decode(
      job.expectedCrc, job.password.empty() ? nullptr : job.password.c_str(), job.length, outputs);
  result.status = decoded.status;
  // A stop found between two pieces ends the decode there; one after the last piece lets the
  // whole file through.
  if (m_stopped && result.status == Status::kOk) m_stopped = false;
  // The session stores the listed length: a record naming another size is bad data here.
  if (result.status == Status::kOk && !sizeListed) result.status = Status::kWrongSize;
  result.decoded = result.status == Status::kOk;
  // Taken for a failed decode too, while the data digest then stays zero.
  if (job.digests) result.packageDigest = packageDigest.Finish();
  if (!result.decoded) {
    Abandon();
    return result;
  }
  if (job.digests) result.dataDigest = dataDigest.Finish();
  result.crc = decoded.crc;
  result.storedStreamLength = decoded.streamLength;
  // Kept for CommitToPack(), which is not given the stream's length by its caller.
  m_streamLength = decoded.streamLength;
  return result;
}

bool PackageFileStore::CommitToPack(uint32_t size, uint32_t crc, const char16_t* key,
                                    int64_t time) {
  if (!m_streaming) {
    errno = EINVAL;
    return false;
  }
  // Cleared before finishing, so a later Abandon() does not cut the split back under a recorded
  // entry.
  m_streaming = false;
  return m_pack.EntryStreamFinish(size, crc, m_streamLength, key, time);
}

void PackageFileStore::Abandon() {
  if (m_streaming) m_pack.EntryStreamAbandon();
  m_streaming = false;
  // The file object is let go before its path is removed. After LooseTaken() the path is empty, so
  // nothing is deleted.
  m_loose = platform::File();
  if (!m_loosePath.empty()) platform::RemoveFile(m_loosePath);
  m_loosePath.clear();
}

}  // namespace patch
