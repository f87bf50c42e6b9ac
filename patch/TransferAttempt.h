// TransferAttempt: the rule a download follows from one attempt to the next, whichever front
// end drives it (CDownloadClient's single files, TransferPool's packages on the multi handle).
//
// A download keeps one TransferAttempt from its first attempt to its last. Before an attempt,
// ResumeOffset says where it starts in the bytes already held (a local file, a buffer): FTP
// resumes whatever is held, HTTP only what an earlier attempt of this download received, and
// neither bytes judged a page. After it, Judge reads the attempt's outcome and says what comes
// next:
//   - kDone: the file is there (libcurl reported success, the range was honoured, the held
//     bytes could be read back and do not start with "<!");
//   - kRetry: retry after `wait` (the schedule's wait for the retry counter, which restarts at 0
//     past 100); the caller counts the retry with CountRetry() once it has logged it;
//   - kStopped: libcurl ended the transfer because a stop was requested;
//   - kGiveUp: the schedule's limit of retries is used up, or a retry cannot help: with a
//     limit (the console), an attempt that timed out before its first byte (the server had
//     its "OPT_TIMEOUT" and sent nothing, so retrying only multiplies the wait); with the
//     schedule's badDataFinal, bad data (an HTTP 4xx, a page).
// Every step but kDone carries the failure's cause. The verdict's code is the one logged: a
// refused write past the most a body may grow to is CURLE_FILESIZE_EXCEEDED, a failed local
// write CURLE_WRITE_ERROR, and a range request answered with the whole file
// CURLE_RANGE_ERROR (with a 416 or a range error too, the next HTTP attempt starts over).
//
// ShowFileBar is the file bar's bookkeeping of a transfer's progress, the same for both.
//
// A plain value owned by its download; not thread-safe. Judge only reads the outcome's views.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "patch/PatchHost.h"
#include "patch/RetrySchedule.h"
#include "patch/SessionResult.h"

namespace patch {

// Why a transfer did not deliver its file, as the report names it.
enum class TransferFault { kNone, kFileNotFound, kFileBroken, kFail };

// What one attempt did.
struct AttemptOutcome {
  CURLcode code = CURLE_OK;  // libcurl's result
  long httpStatus = 0;       // 0 without an HTTP answer
  bool usedFtp = false;
  int64_t resumeOffset = 0;  // where the attempt started in the bytes held
  int64_t received = 0;      // bytes the attempt added to them
  bool tooLarge = false;     // the body passed the most it may grow to, its write was refused
  int localError = 0;        // errno of a failed local write, 0 when none
  // The held bytes' first bytes (two are enough), read after libcurl reported success;
  // `headReadable` false when they could not be read back.
  std::string_view head;
  bool headReadable = true;
  // For the cause: the address requested, the local destination a local fault names, and
  // libcurl's own words ("" or the error buffer).
  std::string_view request;
  std::u16string_view local;
  const char* errorText = "";
};

struct AttemptVerdict {
  enum class Step { kDone, kRetry, kStopped, kGiveUp };
  Step step = Step::kDone;
  CURLcode code = CURLE_OK;
  TransferFault fault = TransferFault::kNone;
  Cause cause;                        // with every step but kDone
  std::chrono::milliseconds wait{0};  // with kRetry
  // The bytes held are no part of the file (a page): drop them, the next attempt starts over.
  bool dropHeld = false;
};

class TransferAttempt {
 public:
  int32_t Retries() const { return m_Retries; }
  void CountRetry() { ++m_Retries; }
  void ResetRetries() { m_Retries = 0; }
  // Bytes an earlier session received for this download are held: HTTP resumes them too (the
  // caller proves them with a validator, If-Range).
  void HoldEarlierBytes() { m_HttpResume = true; }
  // A new download: nothing held is known to be its.
  void ForgetHeld() {
    m_HttpResume = false;
    m_DropHeld = false;
  }

  // Whether the next attempt over FTP (`useFtp`) or HTTP resumes what is held.
  bool Resumes(bool useFtp) const { return !m_DropHeld && (useFtp || m_HttpResume); }
  // Where it starts in `held` bytes: all of them, or 0 (start over, the held bytes dropped).
  int64_t ResumeOffset(bool useFtp, int64_t held) const { return Resumes(useFtp) ? held : 0; }

  AttemptVerdict Judge(const AttemptOutcome& outcome, const RetrySchedule& schedule);

  // kFileBroken when `head` starts with "<!" (an HTML page instead of the file), else kNone.
  static TransferFault ContentVerdict(std::string_view head);
  // The cause of a failed attempt: a local fault (`localError`, or no code at all: the local
  // file could not be opened or read back), a stop, an HTTP status ("HTTP 404 Not Found: "
  // and the address; 5xx, 408 and 429 the server's, others bad data), an HTML page, a TLS
  // failure (the server's: "host:port: no trusted TLS connection: " and libcurl's words), or
  // libcurl's words with the server's "host:port".
  static Cause CauseOf(CURLcode code, long httpStatus, TransferFault fault,
                       std::string_view request, std::u16string_view local, int localError,
                       const char* errorText);
  // Why an attempt failed with `code` and `cause`, in a retry wait's words: "can't connect",
  // "503 Service Unavailable", "got an HTML page", "no answer", "file not found",
  // "transfer failed".
  static std::string WaitReason(CURLcode code, const Cause& cause);
  // Shows `now` of `total` bytes on `host`'s file bar; a new total (or a negative one: a new
  // file whose size is not known yet) resets the bar first, then shows the bytes already there
  // (a small file can arrive whole in the call that first reports its total). A total of 0 is
  // libcurl's "not known yet": the range 0, which hosts show as no length.
  static void ShowFileBar(PatchHost& host, int64_t total, int64_t now);

 private:
  int32_t m_Retries = 0;
  bool m_HttpResume = false;  // an attempt of this download received bytes to resume from
  bool m_DropHeld = false;    // the last attempt's bytes were a page
};

}  // namespace patch
