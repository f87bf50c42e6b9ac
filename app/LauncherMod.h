// "LauncherMod.ini": transfer tuning and login addresses, from the working folder.
//
// Each line is searched for the first key of the table below, in the table's order, anywhere
// in the line (case-sensitive), so a line naming "OPT_CONNECTTIMEOUT" is never taken for
// "OPT_TIMEOUT". The value starts after the first "=", skipping further "=" and blanks;
// integers are read as leading decimal digits (none gives 0), texts run to the line end.
// "OPT_MAX_TRANSFERS" is held to 1..kMaxTransfers; a negative "OPT_MAX_RECV_SPEED" counts as 0.
// Lines that are empty or start with "#" or a line break, lines without a key and lines
// without "=" are skipped; a missing file keeps the defaults. Lines are taken in pieces of at
// most 1023 bytes, as the launcher always has.
//
// The process-wide values are read once per patch session by the engine's construction on
// the user-interface thread, before the worker that reads them starts.
#pragma once

#include <string>
#include <string_view>

namespace app {

// The range of "OPT_MAX_TRANSFERS" and its default: the most game file transfers at once. The
// pool starts with fewer and adapts up to it (patch/TransferConcurrency.h); over HTTP/1.1, where
// each takes a connection, it holds itself to kMaxConnections of them. 100 is as many streams
// as HTTP/2 servers commonly take on one connection.
inline constexpr int kMaxTransfers = 100;
inline constexpr int kMaxConnections = 32;
inline constexpr int kDefaultTransfers = kMaxTransfers;

struct LauncherModSettings {
  int connectMode = 2;  // 0 FTP, 1 HTTP, 2 FTP with HTTP every tenth retry, 3 the reverse,
                        // 4 alternate on every retry
  int ftpUseEpsv = 1;
  int noSignal = 1;
  int header = 0;
  int connectTimeout = 5;  // seconds
  int timeout = 60;        // seconds
  int forbidReuse = 0;
  int maxTransfers = kDefaultTransfers;  // the most game file transfers in flight at once
  int maxRecvSpeed = 0;                  // bytes per second shared by all transfers, 0: no limit
  std::string noProxy = "*";
  std::string webLogin;  // the login defaults come from the deployment settings
  std::string steamLoginApi2;
  std::string steamLoginApi3;
  std::string steamClientId;
  std::string steamRedirectUri;
};

// The defaults, login addresses from core::Deployment().
LauncherModSettings DefaultLauncherMod();

// Applies the lines of `text` to `settings`.
void ParseLauncherMod(std::string_view text, LauncherModSettings* settings);

// Resets the process-wide values to their defaults, then reads "./LauncherMod.ini".
void ReadLauncherMod();
const LauncherModSettings& LauncherMod();

}  // namespace app
