#include "patch/TransferAttempt.h"

#include <cerrno>
#include <memory>
#include <string>

#include "core/TextCodec.h"
#include "patch/HttpStatusText.h"

namespace patch {
namespace {

// "host:port" of a request address, empty when libcurl cannot parse it.
std::string HostAndPort(std::string_view request) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  const std::string address(request);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return {};
  char* host = nullptr;
  char* port = nullptr;
  std::string text;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(url.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    text = std::string(host) + ":" + port;
  }
  curl_free(host);
  curl_free(port);
  return text;
}

// Failures that say something about the data the server gave rather than about reaching it.
bool IsBadDataCode(CURLcode code) {
  return code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_FILESIZE_EXCEEDED ||
         code == CURLE_REMOTE_FILE_NOT_FOUND || code == CURLE_FTP_COULDNT_RETR_FILE;
}

// Failures to set up a trusted TLS connection: a certificate that does not verify (no trusted
// issuer, expired, made for another host name), a failed handshake (a plain HTTP server on the
// port answers one), or trust settings that cannot be loaded (a CA file that cannot be read).
bool IsTlsCode(CURLcode code) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

// HTTP statuses that say the server refuses for now (too busy, too slow), not what it holds.
bool IsServerRefusal(long httpStatus) {
  return httpStatus >= 500 || httpStatus == 408 || httpStatus == 429;
}

// An attempt whose retry cannot go better: see Judge in the header.
bool RetryCannotHelp(const AttemptOutcome& outcome, CURLcode code, const Cause& cause,
                     const RetrySchedule& schedule) {
  if (schedule.badDataFinal && cause.kind == CauseKind::kBadData) return true;
  return schedule.limit >= 0 && code == CURLE_OPERATION_TIMEDOUT && outcome.received == 0;
}

// A range request answered with the whole file, a 416 or a range error: the server ignores or
// refuses ranges.
bool RangeRefused(const AttemptOutcome& outcome) {
  return !outcome.usedFtp && outcome.resumeOffset > 0 &&
         (outcome.code == CURLE_RANGE_ERROR || outcome.httpStatus == 416 ||
          (outcome.code == CURLE_OK && outcome.httpStatus == 200));
}

}  // namespace

AttemptVerdict TransferAttempt::Judge(const AttemptOutcome& outcome,
                                      const RetrySchedule& schedule) {
  AttemptVerdict verdict;
  CURLcode code = outcome.code;
  if (outcome.tooLarge && code == CURLE_WRITE_ERROR) code = CURLE_FILESIZE_EXCEEDED;
  if (outcome.localError != 0) code = CURLE_WRITE_ERROR;
  // The next attempt resumes what this one received; a server that ignores or refuses the
  // range makes it start from the beginning.
  if (outcome.received > 0) m_HttpResume = true;
  if (RangeRefused(outcome)) {
    m_HttpResume = false;
    if (code == CURLE_OK) code = CURLE_RANGE_ERROR;
  }
  verdict.code = code;
  if (code != CURLE_OK) {
    verdict.fault = TransferFault::kFail;
  } else if (!outcome.headReadable) {
    verdict.fault = TransferFault::kFileNotFound;
  } else {
    verdict.fault = ContentVerdict(outcome.head);
  }
  // The page is not a part of the file: the next attempt starts over, whatever the transport.
  m_DropHeld = verdict.fault == TransferFault::kFileBroken;
  verdict.dropHeld = m_DropHeld;
  if (m_DropHeld) m_HttpResume = false;
  if (verdict.fault == TransferFault::kNone) return verdict;

  verdict.cause = CauseOf(code, outcome.httpStatus, verdict.fault, outcome.request, outcome.local,
                          outcome.localError, outcome.errorText);
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    verdict.step = AttemptVerdict::Step::kStopped;
  } else if (schedule.LimitReached(m_Retries) ||
             RetryCannotHelp(outcome, code, verdict.cause, schedule)) {
    verdict.step = AttemptVerdict::Step::kGiveUp;
  } else {
    // The counter only names the retry in the report and the status line's spinner.
    if (m_Retries > 100) m_Retries = 0;
    verdict.step = AttemptVerdict::Step::kRetry;
    verdict.wait = schedule.WaitBefore(m_Retries);
  }
  return verdict;
}

TransferFault TransferAttempt::ContentVerdict(std::string_view head) {
  if (head.size() >= 2 && head[0] == '<' && head[1] == '!') return TransferFault::kFileBroken;
  return TransferFault::kNone;
}

Cause TransferAttempt::CauseOf(CURLcode code, long httpStatus, TransferFault fault,
                               std::string_view request, std::u16string_view local, int localError,
                               const char* errorText) {
  if (fault == TransferFault::kFileBroken) {
    return Cause{CauseKind::kBadData, std::string(request), "an HTML page instead of the file"};
  }
  // An open that failed (no code yet) or a write that failed: the local side's fault.
  if (localError != 0 || code == CURLE_OK || code == CURLE_WRITE_ERROR) {
    return LocalCause(core::ToNarrow(local), localError != 0 ? localError : EIO);
  }
  if (code == CURLE_ABORTED_BY_CALLBACK) return Cause{CauseKind::kStopped, "", "stopped"};
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    return Cause{IsServerRefusal(httpStatus) ? CauseKind::kServer : CauseKind::kBadData,
                 HttpStatusText(httpStatus), std::string(request)};
  }
  const std::string words = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
  const std::string host = HostAndPort(request);
  // No connection to the server could be trusted, so nothing it sent was read: the server is
  // not reached, as with a refused connection (3), rather than sending bad data (4). An
  // attacker on the path and a server with the wrong certificate both look like this, and the
  // remedy is on the server's side or the network's, not in the files.
  if (IsTlsCode(code)) {
    return Cause{CauseKind::kServer, std::string(request),
                 (host.empty() ? "" : host + ": ") + "no trusted TLS connection: " + words};
  }
  return Cause{IsBadDataCode(code) ? CauseKind::kBadData : CauseKind::kServer, std::string(request),
               host.empty() ? words : host + ": " + words};
}

std::string TransferAttempt::WaitReason(CURLcode code, const Cause& cause) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "can't connect";
    case CURLE_OPERATION_TIMEDOUT:
      return "no answer";
    case CURLE_REMOTE_FILE_NOT_FOUND:
      return "file not found";
    case CURLE_HTTP_RETURNED_ERROR:
      // "HTTP 503 Service Unavailable" without its "HTTP ".
      return cause.what.size() > 5 ? cause.what.substr(5) : cause.what;
    case CURLE_OK:
      if (cause.kind == CauseKind::kBadData) return "got an HTML page";
      break;
    default:
      break;
  }
  return "transfer failed";
}

void TransferAttempt::ShowFileBar(PatchHost& host, int64_t total, int64_t now) {
  // A total of 0 (not known yet) is kept as the range 1, so it is not posted again each call.
  if (total < 0 || RememberedRange(total) != host.FileBarRange()) {
    host.Post(PatchNotification::Progress(kFileBar, 0));
    if (total >= 0) host.Post(PatchNotification::Range(kFileBar, total));
  }
  if (total >= 0) host.Post(PatchNotification::Received(now));
}

}  // namespace patch
