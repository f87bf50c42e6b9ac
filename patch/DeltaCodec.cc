/*
 * Stores a new file as a zstd frame compressed with the old file as its prefix, so that content
 * both share becomes references into the old bytes. MakeDelta writes the frame and ApplyDelta
 * rebuilds the new file from it, which needs the very same base bytes on both sides. The frame
 * carries no checksum, so kOk from ApplyDelta vouches for the size alone, not for the content.
 */
#include "patch/DeltaCodec.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <bit>
#include <memory>

namespace patch {
namespace {

struct CCtxFree {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct DCtxFree {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

constexpr int kMinWindowLog = 10;  // zstd's least

// The window that reaches from the end of the new bytes back to the start of the old ones.
int WindowLogFor(uint64_t baseSize, uint64_t targetSize) {
  // At least 1, so that two empty inputs do not wrap reach - 1 below zero.
  const uint64_t reach = std::max<uint64_t>(baseSize + targetSize, 1);
  // Rounds up to a power of two: 3000 old and 2000 new bytes reach 5000, bit_width(4999) is 13,
  // and 2^13 = 8192 covers them. Without the - 1 an exact 4096 would get 13 instead of 12.
  const int log = static_cast<int>(std::bit_width(reach - 1));
  return std::clamp(log, kMinWindowLog, kMaxDeltaWindowLog);
}

}  // namespace

std::string_view DeltaStatusText(DeltaStatus status) {
  switch (status) {
    case DeltaStatus::kOk:
      return "ok";
    case DeltaStatus::kTooLarge:
      return "file too large for a delta";
    case DeltaStatus::kNotOneFrame:
      return "not one whole delta frame";
    case DeltaStatus::kWrongSize:
      return "rebuilds another size than listed";
    case DeltaStatus::kWindowTooLarge:
      return "asks for too large a window";
    case DeltaStatus::kBadData:
      return "does not decode against the installed bytes";
    case DeltaStatus::kNoMemory:
      return "no memory";
  }
  return "?";
}

DeltaStatus MakeDelta(std::span<const uint8_t> base, std::span<const uint8_t> target, int level,
                      std::vector<uint8_t>* delta) {
  if (base.size() > kMaxDeltaFile || target.size() > kMaxDeltaFile) return DeltaStatus::kTooLarge;
  const std::unique_ptr<ZSTD_CCtx, CCtxFree> context(ZSTD_createCCtx());
  if (!context) return DeltaStatus::kNoMemory;
  ZSTD_CCtx* cctx = context.get();
  const int windowLog = WindowLogFor(base.size(), target.size());
  // Long distance matching finds shared content far back in a large base. The prefix is
  // referenced, not copied, and serves only the next frame, so `base` must stay alive until
  // ZSTD_compress2 returns.
  if (ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, windowLog)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 0)) ||
      ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(cctx, target.size())) ||
      ZSTD_isError(ZSTD_CCtx_refPrefix(cctx, base.data(), base.size()))) {
    return DeltaStatus::kBadData;
  }
  // The worst-case size, so compression cannot run out of room; the buffer is cut to the bytes
  // written afterwards.
  delta->resize(ZSTD_compressBound(target.size()));
  const size_t written =
      ZSTD_compress2(cctx, delta->data(), delta->size(), target.data(), target.size());
  if (ZSTD_isError(written)) {
    delta->clear();
    return ZSTD_getErrorCode(written) == ZSTD_error_memory_allocation ? DeltaStatus::kNoMemory
                                                                      : DeltaStatus::kBadData;
  }
  delta->resize(written);
  return DeltaStatus::kOk;
}

DeltaStatus ApplyDelta(std::span<const uint8_t> base, std::span<const uint8_t> delta,
                       uint64_t expectedSize, std::span<uint8_t> out) {
  if (base.size() > kMaxDeltaFile || expectedSize > kMaxDeltaFile || out.size() < expectedSize) {
    return DeltaStatus::kTooLarge;
  }
  // The frame's extent and size are read before anything is decoded; the window is held to
  // kMaxDeltaWindowLog by the decoder.
  if (ZSTD_findFrameCompressedSize(delta.data(), delta.size()) != delta.size()) {
    return DeltaStatus::kNotOneFrame;
  }
  const unsigned long long contentSize = ZSTD_getFrameContentSize(delta.data(), delta.size());
  if (contentSize == ZSTD_CONTENTSIZE_ERROR) return DeltaStatus::kNotOneFrame;
  // A frame that does not state its size yields the largest 64-bit value and is refused here as
  // well.
  if (contentSize != expectedSize) return DeltaStatus::kWrongSize;
  const std::unique_ptr<ZSTD_DCtx, DCtxFree> context(ZSTD_createDCtx());
  if (!context) return DeltaStatus::kNoMemory;
  ZSTD_DCtx* dctx = context.get();
  // The limit is the largest window WindowLogFor picks, so MakeDelta's own frames pass it.
  if (ZSTD_isError(ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, kMaxDeltaWindowLog)) ||
      ZSTD_isError(ZSTD_DCtx_refPrefix(dctx, base.data(), base.size()))) {
    return DeltaStatus::kBadData;
  }
  const size_t written = ZSTD_decompressDCtx(dctx, out.data(), static_cast<size_t>(expectedSize),
                                             delta.data(), delta.size());
  if (ZSTD_isError(written)) {
    switch (ZSTD_getErrorCode(written)) {
      case ZSTD_error_memory_allocation:
        return DeltaStatus::kNoMemory;
      case ZSTD_error_frameParameter_windowTooLarge:
        return DeltaStatus::kWindowTooLarge;
      case ZSTD_error_dstSize_tooSmall:
        return DeltaStatus::kWrongSize;
      default:
        return DeltaStatus::kBadData;
    }
  }
  return written == expectedSize ? DeltaStatus::kOk : DeltaStatus::kWrongSize;
}

}  // namespace patch
