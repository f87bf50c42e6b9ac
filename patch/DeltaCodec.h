// DeltaCodec: a file's new bytes as a delta against its old bytes, and back.
//
// A delta is one zstd frame made with the old bytes as the reference prefix
// (ZSTD_CCtx_refPrefix), long-distance matching and a window covering the old and the new
// bytes together, so a range moved or kept anywhere in the old file costs a match, not its
// bytes. The frame names its content size; it carries no checksum of its own (the list's CRC-32C
// and the signed release's SHA-256 prove the result).
//
// ApplyDelta takes the delta from the network, so nothing in it is trusted: it must be exactly
// one frame whose content size is `expectedSize`, whose window is within kMaxDeltaWindowLog,
// and it decodes into the first `expectedSize` bytes of `out`, never past them. Both sides hold
// files up to kMaxDeltaFile bytes; larger ones are fetched whole. A Status names each failure.
//
// Thread-safety: pure functions; each call makes its own zstd context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace patch {

// The largest file, old or new, a delta is made or applied for.
inline constexpr uint64_t kMaxDeltaFile = uint64_t{128} << 20;
// 2^28 covers the old and the new bytes of kMaxDeltaFile each.
inline constexpr int kMaxDeltaWindowLog = 28;
// The publisher's compression level.
inline constexpr int kDeltaLevel = 19;

enum class DeltaStatus {
  kOk,
  kTooLarge,        // old or new bytes past kMaxDeltaFile
  kNotOneFrame,     // not a whole zstd frame, or bytes after it
  kWrongSize,       // the frame names another content size than the list's (or none)
  kWindowTooLarge,  // the frame asks for a window past kMaxDeltaWindowLog
  kBadData,         // the frame does not decode against these old bytes
  kNoMemory,
};

// The words a report line uses for `status`.
std::string_view DeltaStatusText(DeltaStatus status);

// `*delta` gets the frame rebuilding `target` from `base` at `level`.
DeltaStatus MakeDelta(std::span<const uint8_t> base, std::span<const uint8_t> target, int level,
                      std::vector<uint8_t>* delta);

// Rebuilds the new bytes from `base` and `delta` into `out` (at least `expectedSize` bytes; on a
// failure it holds what was decoded).
DeltaStatus ApplyDelta(std::span<const uint8_t> base, std::span<const uint8_t> delta,
                       uint64_t expectedSize, std::span<uint8_t> out);

}  // namespace patch
