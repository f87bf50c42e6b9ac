// PackageDecodeAhead: unpacks downloaded packages on worker threads while the session keeps
// receiving the next ones and stores the earlier ones, so deciphering, decoding and the CRC
// proof use every core; results are taken strictly in the order the packages were submitted.
//
// Per package a worker checks it and decodes it with pack::PackageReader into a buffer of the
// listed size, deciphering the stream in place when a password is given (the cipher runs once:
// the stored stream is the deciphered one), and keeps what the decode proved: the CRC-32C of
// what came out and whether the stream is the form a data split stores, so the session's
// thread stores the file without computing either again (PackCtrl::FileAddPackage). No pack
// controller is involved; the session's own adopts the package header (PackageHeaderAdopt). A
// package that did not arrive passes through as such, so every list entry has a result in its
// place. A job that asks for digests (a session held to a signed release record) also gets
// the SHA-256 of its package as received, before it is deciphered, and of the listed length
// of decoded bytes, beside the CRC; other jobs hash nothing. A job whose package is in a file
// (a large one, patch/PackageFileStore.h) passes through undecoded, naming the file, so it
// takes its turn in order without its bytes in memory.
//
// A delta job (patch/DeltaCodec.h) carries the delta as its package and the installed bytes it
// starts from: the worker proves the delta's SHA-256 against the delta index, rebuilds the file
// into the same buffer of the listed size and proves its CRC-32C against the list; a failed
// step is kept as the result's `deltaProblem` (not decoded), for the session to fetch the
// package instead. For the pack it also encodes the rebuilt bytes as a split stores them.
//
// Memory: the caller bounds it; QueuedBytes() counts the packages and their decoded sizes from
// submission until Take(). `finished` is called on a worker's thread when it finishes the
// package an OldestReady() found not ready (the session uses it to wake its wait on the
// transfers), not after every package. When no thread can be started, Take()
// decodes on the caller's thread.
//
// Thread-safety: construct, Submit, Take and destroy on one thread. Destruction waits for the
// package at hand and drops the rest.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pack/PackageReader.h"
#include "patch/Sha256.h"
#include "platform/ByteBuffer.h"

namespace patch {

struct PackageJob {
  bool arrived = false;
  std::vector<uint8_t> package;  // the bytes as received
  std::string password;          // empty: the stream is not enciphered
  uint32_t expectedCrc = 0;      // the list's CRC-32C of the file
  uint32_t length = 0;           // the list's size of the file
  bool digests = false;          // take the SHA-256 digests below
  // The package's SHA-256, taken as it arrived (TransferPool): not taken again.
  std::optional<Sha256Digest> packageDigest;
  std::string keptFile;  // not empty: the package is this file's (game path), not `package`
  // A delta instead of a package: `package` holds the delta as received.
  bool delta = false;
  platform::ByteBuffer deltaBase;  // the installed bytes it starts from
  Sha256Digest deltaDigest{};      // the delta index's SHA-256 of the delta
  // A delta stored in the pack: the rebuilt bytes are encoded as a split stores them, at this
  // level (pack::PackCtrl::StreamLevel), on the worker; -1: not.
  int streamLevel = -1;
  // Under a signed release: the SHA-256 the rebuilt bytes must have.
  std::optional<Sha256Digest> rebuiltDigest;
};

struct DecodedPackage {
  bool arrived = false;
  std::string keptFile;  // the job's: the package is still in this file, nothing decoded
  bool decoded = false;  // checked and decoded: PackageReader's kOk
  // What the reader found; kOk without `decoded`: no memory for the listed size.
  pack::PackageReader::Status status = pack::PackageReader::Status::kOk;
  std::vector<uint8_t> package;  // stream deciphered when the job had a password
  platform::ByteBuffer data;     // length + 1 bytes, the file's bytes when decoded
  uint32_t packageCrc = 0;       // the package record's CRC-32C (0: no whole record)
  uint32_t crc = 0;              // CRC-32C of the listed length of decoded bytes
  // When decoded: the length of the package's stream (at kStreamOffset in `package`) when it is
  // the stored form of those bytes, else 0.
  uint32_t storedStreamLength = 0;
  // With the job's digests: the package's as received (arrived), the decoded bytes' (decoded).
  Sha256Digest packageDigest{};
  Sha256Digest dataDigest{};
  // A delta job's: why the file was not rebuilt (empty: it was, or it was no delta).
  bool fromDelta = false;
  std::string deltaProblem;
  // With the job's streamLevel: the rebuilt bytes' stored stream (storedStreamLength bytes).
  std::vector<uint8_t> rebuiltStream;
};

class PackageDecodeAhead {
 public:
  // One per core, at least one.
  static int DefaultThreads();

  // `threads` 0 decodes in Take().
  explicit PackageDecodeAhead(std::function<void()> finished, int threads = DefaultThreads());
  ~PackageDecodeAhead();
  PackageDecodeAhead(const PackageDecodeAhead&) = delete;
  PackageDecodeAhead& operator=(const PackageDecodeAhead&) = delete;

  void Submit(PackageJob job);
  // Packages submitted and not yet taken.
  size_t Queued() const { return m_queue.size(); }
  size_t QueuedBytes() const { return m_queuedBytes; }
  // True when the oldest package not yet taken has its result; when not, `finished` is called
  // once it has.
  bool OldestReady();
  // The oldest package's result; waits for it. Only with Queued() > 0.
  DecodedPackage Take();

 private:
  struct Slot {
    PackageJob job;
    DecodedPackage result;
    size_t bytes = 0;    // counted in m_queuedBytes
    bool ready = false;  // guarded
  };

  void Run();
  static void Decode(Slot* slot);
  static void Rebuild(Slot* slot);

  std::function<void()> m_finished;
  // In submission order; only the consumer's thread changes the deque. A slot stays where it
  // is until taken, so a worker may fill it meanwhile.
  std::deque<std::unique_ptr<Slot>> m_queue;
  size_t m_queuedBytes = 0;

  std::mutex m_mutex;
  std::condition_variable m_added;  // workers wait for packages
  std::condition_variable m_done;   // the consumer waits for its package
  std::deque<Slot*> m_todo;         // slots no worker has taken yet (guarded)
  Slot* m_awaited = nullptr;        // the oldest slot, while the consumer waits for it (guarded)
  bool m_shutdown = false;          // guarded

  std::vector<std::thread> m_threads;  // none: Take() decodes
};

}  // namespace patch
