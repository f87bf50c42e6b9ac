// The three notifications the patch session posts to the main window, and the colours of its
// status line.
//
// A notification is a value: a status carries its own copy of the text, so whoever holds the
// notification owns the text and frees it by dropping the notification. The message numbers are
// the window messages WM_USER + 1 to + 3 of the window that receives them; the window draws
// bars and the status line from them alone. Each notification also says what it tells
// (PatchEvent), for hosts that show more than bars (the console's lines and counters), so none
// has to read it off a colour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace patch {

enum PatchMessage : uint32_t {
  WM_PATCH_PROGRESS = 0x0401,  // wParam: bar (0 file, 1 overall); lParam: new position
  WM_PATCH_RANGE = 0x0402,     // wParam: bar; lParam: new maximum, the range being 0..maximum
  WM_PATCH_STATUS = 0x0403,    // wParam: text colour 0x00BBGGRR; text: the status line
};

// Bars of the window.
inline constexpr uint32_t kFileBar = 0;
inline constexpr uint32_t kOverallBar = 1;
// The whole update's bytes, a bar no window draws (it ignores bars past 1): its range the bytes
// planned for the game files to fetch, its position the bytes received of them. The status line
// and the console's overall line read it.
inline constexpr uint32_t kUpdateBar = 2;

// Status colours, 0x00BBGGRR.
inline constexpr uint32_t kStatusGrey = 0x3D3D3D;      // session start, per-file check
inline constexpr uint32_t kStatusBlack = 0x000000;     // phases and completion
inline constexpr uint32_t kStatusAlert = 0x2222B2;     // pack check, list failure, retry wait
inline constexpr uint32_t kStatusDownload = 0x594F2F;  // the download line

enum class PatchEvent : uint8_t {
  kNone,           // a bar's position or range, nothing more
  kText,           // a status text: a notice, a retry wait, a failure
  kPhase,          // a status that begins a phase of the session
  kFileChecked,    // a status naming the file the check is at
  kFileStarted,    // a status naming a file whose transfer begins; `size` its listed length
  kBytesReceived,  // the file bar's position: the bytes the shown transfer has received
  kRetryWait,      // a status: a failed transfer waits to retry; the text ends in a spinner
  kUpdatePlanned,  // the update bar's range: bytes planned; `size` the game files to fetch
  kUpdateBytes,    // the update bar's position: bytes received; `size` the game files arrived
};

struct PatchNotification {
  PatchMessage message = WM_PATCH_PROGRESS;
  uint32_t wParam = 0;
  int64_t lParam = 0;
  std::u16string text;  // WM_PATCH_STATUS only
  PatchEvent event = PatchEvent::kNone;
  uint64_t size = 0;  // kFileStarted, kUpdatePlanned, kUpdateBytes only

  static PatchNotification Progress(uint32_t bar, int64_t position) {
    return {WM_PATCH_PROGRESS, bar, position, {}};
  }
  static PatchNotification Range(uint32_t bar, int64_t maximum) {
    return {WM_PATCH_RANGE, bar, maximum, {}};
  }
  static PatchNotification Status(std::u16string_view text, uint32_t colour) {
    return {WM_PATCH_STATUS, colour, 0, std::u16string(text), PatchEvent::kText};
  }
  static PatchNotification Phase(std::u16string_view text, uint32_t colour) {
    return {WM_PATCH_STATUS, colour, 0, std::u16string(text), PatchEvent::kPhase};
  }
  static PatchNotification FileChecked(std::u16string_view text) {
    return {WM_PATCH_STATUS, kStatusGrey, 0, std::u16string(text), PatchEvent::kFileChecked};
  }
  static PatchNotification FileStarted(std::u16string_view text, uint64_t size) {
    return {WM_PATCH_STATUS,      kStatusDownload,          0,
            std::u16string(text), PatchEvent::kFileStarted, size};
  }
  static PatchNotification RetryWait(std::u16string_view text) {
    return {WM_PATCH_STATUS, kStatusAlert, 0, std::u16string(text), PatchEvent::kRetryWait};
  }
  static PatchNotification UpdatePlanned(uint64_t bytes, uint64_t files) {
    return {WM_PATCH_RANGE, kUpdateBar, static_cast<int64_t>(bytes), {}, PatchEvent::kUpdatePlanned,
            files};
  }
  static PatchNotification UpdateReceived(uint64_t bytes, uint64_t filesArrived) {
    return {WM_PATCH_PROGRESS,        kUpdateBar,  static_cast<int64_t>(bytes), {},
            PatchEvent::kUpdateBytes, filesArrived};
  }
  static PatchNotification Received(int64_t bytes) {
    return {WM_PATCH_PROGRESS, kFileBar, bytes, {}, PatchEvent::kBytesReceived};
  }

  bool operator==(const PatchNotification&) const = default;
};

// The range a bar keeps after WM_PATCH_RANGE with `maximum`: its absolute value, 1 for 0.
inline uint64_t RememberedRange(int64_t maximum) {
  if (maximum == 0) return 1;
  return maximum < 0 ? 0 - static_cast<uint64_t>(maximum) : static_cast<uint64_t>(maximum);
}

}  // namespace patch
