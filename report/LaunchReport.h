// The launch log report: one signed HTTP(S) GET that tells the maker's log server about an
// installation or a removal of the game.
//
// LoadLocate() reads the locale code from "locate.ini" in the working folder (8-bit text):
// lines are read in pieces of at most 519 characters; a piece that contains "//" or starts
// with "#" is a comment; otherwise "=" signs at its very start are skipped and the text
// after the next "=" (line break, LF or CR LF, removed) is its value. The first value, trimmed
// of blanks, tabs and CR at both ends, is the code (so never over 517 bytes; "Locate=" gives an
// empty code). Without one, or without the file, the code is "US". ParseLocate() is the same over
// a given text.
//
// SendLaunchLog(type, locate) sends the report for the report type: "inst" and "inst_full"
// send event "I", "uninst" and "uninst_full" event "U"; "launch" and anything else send
// nothing. The address is
//
//   <server>?mark=001&log=<I|U>&mac=<12 hex>&pid=TS01&locate=<code>&time=<t>&sign=<md5>&os=
//
// with the deployment's log server (core/Deployment.h), values inserted as they are (no URL
// encoding): mac from platform::FirstAdapterMac() ("000000000000" without one), t the
// current UTC seconds' low 32 bits as a signed decimal, sign the MD5 (32 lower-case hex
// digits, empty when MD5 is unavailable) of "001" + mac + "TS01" + code + t + the
// deployment's signing key. The os field, a Windows version code, is empty on Linux: the
// code table knows only Windows versions and sends empty for any other.
//
// With the deployment's httpsTransport the request goes to the server's HTTPS address
// (report/VerifiedTls.h: "http://" becomes "https://") and the server must verify as the patch
// server's must; a server that does not fails the report. The request has a 30-second total limit
// and blocks the caller for as long. One error report entry tells the result: "Send LaunchLog OK
// [<address>]" when the transfer completed (whatever the HTTP status), "Send LaunchLog Failed
// [<address>]" when it did not, or was refused because the signature text or the address is longer
// than 259 bytes or no server or key is configured, "Init CURL Failed!" when no transfer could be
// set up. The signing key appears in no entry and is never sent.
//
// Call from one thread at a time (the user interface thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/NetworkAdapter.h"

namespace report {

inline constexpr size_t kLocatePieceUnits = 519;
// Longest signature text and address the report supports.
inline constexpr size_t kLaunchLogMaxBytes = 259;
inline constexpr long kLaunchLogTimeoutSeconds = 30;

std::u16string ParseLocate(std::string_view text);
std::u16string LoadLocate();

// "I", "U", or empty when the type sends nothing.
std::string_view LaunchLogEvent(std::u16string_view launchType);

struct LaunchLogRequest {
  std::string address;        // server "?" query
  std::string signatureText;  // what the signature was made of (holds the key: never log it)
};

// Builds the request of an event ("I" or "U") from its inputs.
LaunchLogRequest BuildLaunchLogRequest(std::string_view event,
                                       const std::optional<platform::MacAddress>& mac,
                                       std::u16string_view locate, int64_t now,
                                       std::string_view server, std::string_view key);

void SendLaunchLog(std::u16string_view launchType, std::u16string_view locate);

// The clock the report reads (seconds since 1970-01-01 UTC); nullptr restores the system
// clock. For tests.
using LaunchLogClock = int64_t (*)();
void SetLaunchLogClock(LaunchLogClock clock);

}  // namespace report
