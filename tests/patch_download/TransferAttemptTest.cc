// The rule every download follows from one attempt to the next: one attempt's outcome in, the
// step, the code logged, the cause, the wait and where the next attempt resumes out.
#include "patch/TransferAttempt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "tests/support/RecordingPatchHost.h"

namespace patch {
namespace {

using Step = AttemptVerdict::Step;
using std::chrono::milliseconds;

constexpr const char* kHttp = "http://127.0.0.1:8080/release//1/data/_a.pak?202603051407";
constexpr const char* kFtp = "ftp://127.0.0.1:2121/release//1/data/_a.pak";

TEST(TransferAttemptTest, JudgesOneAttempt) {
  // What one attempt reports, together with the history and schedule it is judged under. The
  // defaults describe a first attempt with four retries allowed, so a row spells out only the
  // fields up to the last one it changes.
  struct Attempt {
    bool ftp;
    CURLcode code;
    long status;
    int64_t resumeOffset, received;  // bytes held = their sum
    const char* head;                // first bytes held, nullptr: not readable
    // Compared with limit: with a limit of 4, counts 0 to 3 still allow a retry and 4 gives up. A
    // limit of 0 gives up at the first failure, and -1 means there is no limit.
    int retries = 0;                 // retries before this attempt
    int limit = 4;                   // the console's default
    // Lets HTTP resume although the judged attempt received nothing: with 5000 bytes held from
    // before and a failed connection, the next HTTP offset is 5000 rather than 0.
    bool earlierReceived = false;    // an earlier attempt of this download received bytes
    bool tooLarge = false;
    // An errno value. When it is set, the cause names the local file and the system's error text
    // instead of the address.
    int localError = 0;
    bool badDataFinal = false;  // the schedule of version.txt, the lists and the delete list
  };
  struct Expected {
    Step step;
    CURLcode logged;
    // Differs from the incoming code in two rows: a resumed HTTP request answered with 200 turns
    // CURLE_OK into CURLE_RANGE_ERROR, and a write error past the cap becomes
    // CURLE_FILESIZE_EXCEEDED.
    TransferFault fault;
    CauseKind kind;
    std::string cause;          // CauseText
    int64_t waitMs;             // with kRetry
    // FTP continues from all bytes held unless they are dropped as an HTML page. HTTP also falls
    // back to 0 when the server ignored or refused the range, so the two offsets can differ after
    // the same attempt.
    int64_t nextFtp, nextHttp;  // where the next attempt resumes over FTP, over HTTP
  };
  struct Case {
    const char* what;
    Attempt in;
    Expected out;
  };
  using F = TransferFault;
  using K = CauseKind;
  const std::string http = std::string(kHttp) + ": ";
  const std::string ftp = std::string(kFtp) + ": ";
  const std::string cut = http + "127.0.0.1:8080: cut";
  const std::string status = std::string(": ") + kHttp;  // follows "HTTP <status> <phrase>"
  // With a limit, the wait doubles with the retries already made: 1000 ms after none, then 2000,
  // 4000 and 8000 after three. Without one it stays at 1000 ms, even after 50. Being stopped is
  // decided before the limit, so a stop with all four retries used is still kStopped rather than
  // kGiveUp.
  const Case cases[] = {
      {"HTTP 200, the whole file",
       {false, CURLE_OK, 200, 0, 1000, "ab"},
       {Step::kDone, CURLE_OK, F::kNone, K::kNone, "", 0, 1000, 1000}},
      {"an empty file passes",
       {false, CURLE_OK, 200, 0, 0, ""},
       {Step::kDone, CURLE_OK, F::kNone, K::kNone, "", 0, 0, 0}},
      {"a page that is not a doctype is the file",
       {false, CURLE_OK, 200, 0, 6, "<html>"},
       {Step::kDone, CURLE_OK, F::kNone, K::kNone, "", 0, 6, 6}},
      {"HTTP 404: bad data, first wait 1 s",
       {false, CURLE_HTTP_RETURNED_ERROR, 404, 0, 0, nullptr},
       {Step::kRetry, CURLE_HTTP_RETURNED_ERROR, F::kFail, K::kBadData,
        "HTTP 404 Not Found" + status, 1000, 0, 0}},
      {"HTTP 503: the server's, third wait 4 s",
       {false, CURLE_HTTP_RETURNED_ERROR, 503, 0, 0, nullptr, 2},
       {Step::kRetry, CURLE_HTTP_RETURNED_ERROR, F::kFail, K::kServer,
        "HTTP 503 Service Unavailable" + status, 4000, 0, 0}},
      {"HTTP 429: the server refusing for now, retried even where bad data is final",
       {false, CURLE_HTTP_RETURNED_ERROR, 429, 0, 0, nullptr, 0, 4, false, false, 0, true},
       {Step::kRetry, CURLE_HTTP_RETURNED_ERROR, F::kFail, K::kServer,
        "HTTP 429 Too Many Requests" + status, 1000, 0, 0}},
      {"HTTP 404 where bad data is final: no retry, also without a limit",
       {false, CURLE_HTTP_RETURNED_ERROR, 404, 0, 0, nullptr, 0, -1, false, false, 0, true},
       {Step::kGiveUp, CURLE_HTTP_RETURNED_ERROR, F::kFail, K::kBadData,
        "HTTP 404 Not Found" + status, 0, 0, 0}},
      {"a page where bad data is final: no retry",
       {false, CURLE_OK, 200, 0, 40, "<!DOCTYPE", 0, 4, false, false, 0, true},
       {Step::kGiveUp, CURLE_OK, F::kFileBroken, K::kBadData,
        http + "an HTML page instead of the file", 0, 0, 0}},
      {"no byte before the timeout, with a limit: the server had its time, no retry",
       {false, CURLE_OPERATION_TIMEDOUT, 200, 0, 0, nullptr},
       {Step::kGiveUp, CURLE_OPERATION_TIMEDOUT, F::kFail, K::kServer, cut, 0, 0, 0}},
      {"no byte before the timeout, without a limit: retried as the window does",
       {false, CURLE_OPERATION_TIMEDOUT, 200, 0, 0, nullptr, 0, -1},
       {Step::kRetry, CURLE_OPERATION_TIMEDOUT, F::kFail, K::kServer, cut, 1000, 0, 0}},
      {"bytes, then silence until the timeout: resumed",
       {false, CURLE_OPERATION_TIMEDOUT, 200, 0, 10, nullptr},
       {Step::kRetry, CURLE_OPERATION_TIMEDOUT, F::kFail, K::kServer, cut, 1000, 10, 10}},
      {"a \"<!\" page: bad data, nothing held is resumed",
       {true, CURLE_OK, 226, 0, 40, "<!DOCTYPE", 3},
       {Step::kRetry, CURLE_OK, F::kFileBroken, K::kBadData,
        ftp + "an HTML page instead of the file", 8000, 0, 0}},
      {"cut short: both transports resume the bytes received",
       {false, CURLE_PARTIAL_FILE, 200, 0, 150000, nullptr},
       {Step::kRetry, CURLE_PARTIAL_FILE, F::kFail, K::kServer, cut, 1000, 150000, 150000}},
      {"a range answered with the whole file: HTTP starts over",
       {false, CURLE_OK, 200, 150000, 300000, "ab", 1},
       {Step::kRetry, CURLE_RANGE_ERROR, F::kFail, K::kServer, cut, 2000, 450000, 0}},
      {"a range refused with 416: HTTP starts over",
       {false, CURLE_HTTP_RETURNED_ERROR, 416, 150000, 0, nullptr, 0, 4, true},
       {Step::kRetry, CURLE_HTTP_RETURNED_ERROR, F::kFail, K::kBadData,
        "HTTP 416 Range Not Satisfiable" + status, 1000, 150000, 0}},
      {"a range honoured",
       {false, CURLE_OK, 206, 100, 900, "ab", 1, 4, true},
       {Step::kDone, CURLE_OK, F::kNone, K::kNone, "", 0, 1000, 1000}},
      {"FTP resumed: no range rule",
       {true, CURLE_OK, 226, 100, 900, "ab", 1},
       {Step::kDone, CURLE_OK, F::kNone, K::kNone, "", 0, 1000, 1000}},
      {"nothing received now, bytes from an earlier attempt: HTTP resumes them",
       {false, CURLE_COULDNT_CONNECT, 0, 5000, 0, nullptr, 1, 4, true},
       {Step::kRetry, CURLE_COULDNT_CONNECT, F::kFail, K::kServer, cut, 2000, 5000, 5000}},
      {"FTP file missing: bad data",
       {true, CURLE_REMOTE_FILE_NOT_FOUND, 550, 0, 0, nullptr},
       {Step::kRetry, CURLE_REMOTE_FILE_NOT_FOUND, F::kFail, K::kBadData,
        ftp + "127.0.0.1:2121: cut", 1000, 0, 0}},
      {"past its cap: a size exceeded, bad data",
       {false, CURLE_WRITE_ERROR, 200, 0, 1000, nullptr, 0, 4, false, true},
       {Step::kRetry, CURLE_FILESIZE_EXCEEDED, F::kFail, K::kBadData, cut, 1000, 1000, 1000}},
      {"a local write failed: the local disk's",
       {false, CURLE_WRITE_ERROR, 200, 0, 1000, nullptr, 0, 4, false, false, ENOSPC},
       {Step::kRetry, CURLE_WRITE_ERROR, F::kFail, K::kLocalDisk,
        "pkg/a.pak: No space left on device", 1000, 1000, 1000}},
      {"not readable back: the local disk's",
       {false, CURLE_OK, 200, 0, 1000, nullptr},
       {Step::kRetry, CURLE_OK, F::kFileNotFound, K::kLocalDisk, "pkg/a.pak: Input/output error",
        1000, 1000, 1000}},
      {"stopped, even with the limit used up",
       {false, CURLE_ABORTED_BY_CALLBACK, 200, 0, 10, nullptr, 4},
       {Step::kStopped, CURLE_ABORTED_BY_CALLBACK, F::kFail, K::kStopped, "stopped", 0, 10, 10}},
      {"fourth retry waits 8 s",
       {false, CURLE_COULDNT_CONNECT, 0, 0, 0, nullptr, 3},
       {Step::kRetry, CURLE_COULDNT_CONNECT, F::kFail, K::kServer, cut, 8000, 0, 0}},
      {"the limit used up: give up",
       {false, CURLE_COULDNT_CONNECT, 0, 0, 0, nullptr, 4},
       {Step::kGiveUp, CURLE_COULDNT_CONNECT, F::kFail, K::kServer, cut, 0, 0, 0}},
      {"without a limit the wait stays 1 s",
       {false, CURLE_COULDNT_CONNECT, 0, 0, 0, nullptr, 50, -1},
       {Step::kRetry, CURLE_COULDNT_CONNECT, F::kFail, K::kServer, cut, 1000, 0, 0}},
      {"a limit of none: the first failure gives up",
       {false, CURLE_COULDNT_CONNECT, 0, 0, 0, nullptr, 0, 0},
       {Step::kGiveUp, CURLE_COULDNT_CONNECT, F::kFail, K::kServer, cut, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferAttempt attempt;
    // The count is raised by the caller, not by Judge, so earlier retries can be set up without
    // judging any outcome.
    for (int i = 0; i < c.in.retries; ++i) attempt.CountRetry();
    // Judging a partial transfer first makes the attempt remember that bytes arrived. Its verdict
    // is discarded, since just that memory matters for the later HTTP offset.
    if (c.in.earlierReceived) {
      AttemptOutcome earlier;
      earlier.code = CURLE_PARTIAL_FILE;
      earlier.received = c.in.resumeOffset;
      attempt.Judge(earlier, RetrySchedule{});
    }
    AttemptOutcome outcome;
    outcome.code = c.in.code;
    outcome.httpStatus = c.in.status;
    outcome.usedFtp = c.in.ftp;
    outcome.resumeOffset = c.in.resumeOffset;
    outcome.received = c.in.received;
    outcome.tooLarge = c.in.tooLarge;
    outcome.localError = c.in.localError;
    // A null head and an empty one mean different things: an empty head belongs to a readable
    // empty file, which passes, whereas a null head after CURLE_OK is a local disk failure.
    outcome.headReadable = c.in.head != nullptr;
    if (c.in.head != nullptr) outcome.head = c.in.head;
    outcome.request = c.in.ftp ? kFtp : kHttp;
    outcome.local = u"pkg/a.pak";
    outcome.errorText = "cut";
    const AttemptVerdict verdict =
        attempt.Judge(outcome, RetrySchedule{milliseconds(1000), c.in.limit, c.in.badDataFinal});
    EXPECT_EQ(verdict.step, c.out.step);
    EXPECT_EQ(verdict.code, c.out.logged);
    EXPECT_EQ(verdict.fault, c.out.fault);
    EXPECT_EQ(verdict.cause.kind, c.out.kind);
    EXPECT_EQ(CauseText(verdict.cause), c.out.cause);
    // Steps other than kRetry must carry a zero wait, whatever the row lists.
    EXPECT_EQ(verdict.wait, milliseconds(c.out.step == Step::kRetry ? c.out.waitMs : 0));
    // Held bytes are dropped just for an HTML page served as the file. Other failures keep them,
    // even on giving up, so that a later attempt can resume.
    EXPECT_EQ(verdict.dropHeld, c.out.fault == F::kFileBroken);
    // New bytes count as added to the old ones: 150000 held plus 300000 received gives 450000.
    // That is the next FTP offset, but HTTP restarts at 0 because those 300000 were the whole file
    // sent again.
    const int64_t held = c.in.resumeOffset + c.in.received;
    EXPECT_EQ(attempt.ResumeOffset(true, held), c.out.nextFtp);
    EXPECT_EQ(attempt.ResumeOffset(false, held), c.out.nextHttp);
  }
}

// Before any attempt FTP resumes whatever is held (a file left by an earlier session), HTTP
// nothing; libcurl's own words stand in for an empty error buffer; the retry counter restarts
// past 100, and the wait is the restarted counter's.
TEST(TransferAttemptTest, StartsCountsAndNamesAsBefore) {
  TransferAttempt fresh;
  EXPECT_EQ(fresh.ResumeOffset(true, 500), 500);
  EXPECT_EQ(fresh.ResumeOffset(false, 500), 0);

  AttemptOutcome outcome;
  outcome.code = CURLE_COULDNT_CONNECT;
  outcome.request = "not an address";
  const AttemptVerdict words = fresh.Judge(outcome, RetrySchedule{});
  EXPECT_EQ(CauseText(words.cause),
            std::string("not an address: ") + curl_easy_strerror(CURLE_COULDNT_CONNECT));

  struct Row {
    int retries;
    int limit;
    int expectedRetries;
    int64_t expectedWaitMs;
  };
  // The boundary lies between 100 and 101: a count of 100 is kept, while 101 goes back to 0. In
  // the last row the limit of 200 would otherwise double the wait 101 times; the restarted count
  // gives the plain 1000 ms.
  const Row rows[] = {{100, -1, 100, 1000}, {101, -1, 0, 1000}, {101, 200, 0, 1000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.retries);
    TransferAttempt attempt;
    for (int i = 0; i < row.retries; ++i) attempt.CountRetry();
    const AttemptVerdict verdict =
        attempt.Judge(outcome, RetrySchedule{milliseconds(1000), row.limit});
    EXPECT_EQ(verdict.step, Step::kRetry);
    // After the first row the count is still 100 although the verdict is a retry, which shows that
    // Judge does not count the retry it orders.
    EXPECT_EQ(attempt.Retries(), row.expectedRetries);
    EXPECT_EQ(verdict.wait, milliseconds(row.expectedWaitMs));
  }
}

// The file bar: a new total resets the bar before its range and position; an unchanged one
// only moves the position; a negative one (a new file of unknown size) only resets it.
TEST(TransferAttemptTest, FileBarPostsInOrder) {
  using N = PatchNotification;
  struct Case {
    const char* what;
    int64_t total, now;
    std::vector<N> expected;
  };
  // The order of the rows matters, because each is compared with the total left by those before
  // it: the second 300 is unchanged only because the first row has just shown it. A total of 0 is
  // still a real range and posts all three notifications, unlike -1, which posts the reset alone.
  const Case cases[] = {
      {"a new total",
       300,
       100,
       {N::Progress(kFileBar, 0), N::Range(kFileBar, 300), N::Received(100)}},
      {"the same total", 300, 200, {N::Received(200)}},
      {"a new file", -1, 0, {N::Progress(kFileBar, 0)}},
      {"a total of nothing yet",
       0,
       0,
       {N::Progress(kFileBar, 0), N::Range(kFileBar, 0), N::Received(0)}},
  };
  // One host serves all rows so that the total shown last carries over; a fresh host for each row
  // would make the second row a new total.
  testing_support::RecordingPatchHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Forgets the notifications recorded for the previous row, but must leave the remembered total
    // in place, or the unchanged total would reset the bar again.
    host.Clear();
    TransferAttempt::ShowFileBar(host, c.total, c.now);
    // Compares the whole sequence, so a swapped order or an extra notification fails as well as a
    // missing one.
    EXPECT_EQ(host.Notifications(), c.expected);
  }
}

}  // namespace
}  // namespace patch
