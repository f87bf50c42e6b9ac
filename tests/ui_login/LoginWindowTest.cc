// The login window end to end: the harness program (LoginHarness.cc) plays the main window
// under a private Xvfb, the login page comes from a local server, and the Steam companion
// library is the test double (SteamCompanionDouble.cc).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/support/XvfbProcess.h"
#include "tests/ui_login/PageServer.h"

// Each test starts a separate harness process against a local page server and judges it from the
// outside: by the lines in its record file, the request targets the server saw, the error report
// and the Steam double's log. Routes go into the server first; Run then builds the command line
// and environment, waits for the harness to exit and hands back its record, so a loop changes
// routes only between runs. The fixture gives each test its own folder, X server and page server,
// while several runs within one test share them.
extern char** environ;

namespace ui_login_test {
namespace {

// 64 different characters, the length of a whole code. It begins with 0, so substr(1) gives 63
// characters beginning with 1, which a search for the full code does not match.
const std::string k64 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
const std::string kCodePath = "/content_only_launcher?code=";

using Env = std::map<std::string, std::string>;

// Splits at newlines and drops one carriage return per line, so files with either line ending
// compare equal. Blank lines stay as empty strings, and a newline at the very end adds no extra
// line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Lines of `lines` that start with `prefix`.
std::vector<std::string> Starting(const std::vector<std::string>& lines,
                                  const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    // With start position 0, rfind can match only at the front, so this is a prefix test that does
    // not search the rest of the line.
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

class LoginWindowTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the bodies can rely on a display and
  // a server address.
  void SetUp() override {
    ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
    ASSERT_FALSE(server_.address().empty());
  }

  // Runs the harness with `args` and extra environment; returns its record lines.
  std::vector<std::string> Run(std::vector<std::string> args, const Env& extra = {}) {
    const std::string record = (folder_.path() / "record.txt").string();
    // A record left by an earlier run of the same test could otherwise pass for this run's result
    // if the harness ended before writing.
    std::filesystem::remove(record);
    args.insert(args.begin(), {LOGIN_HARNESS, "--record=" + record});
    Env env = {{"DISPLAY", xvfb_.display()},
               {"XDG_CACHE_HOME", (folder_.path() / "cache").string()},
               {"XDG_DATA_HOME", (folder_.path() / "data").string()},
               {"XDG_CONFIG_HOME", (folder_.path() / "config").string()},
               {"NO_AT_BRIDGE", "1"},
               {"ASAN_OPTIONS", "detect_leaks=0"},
               {"STEAM_DOUBLE_LOG", (folder_.path() / "steam.log").string()}};
    // The caller's values replace the defaults above. The folders are created only after that, so
    // a replaced XDG path is created too.
    for (const auto& [name, value] : extra) env[name] = value;
    for (const char* xdg : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      std::filesystem::create_directories(env[xdg]);
    }
    std::vector<std::string> envText;
    // The test's own environment is passed on except for the names set here: a name listed twice
    // would leave it to the reader of the list which value counts.
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (env.count(text.substr(0, text.find('='))) == 0) envText.push_back(text);
    }
    for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
    // Both arrays point into the strings of args and envText, so neither vector may change from
    // here until the spawn, and both must end with a null pointer.
    std::vector<char*> argv, envp;
    for (std::string& arg : args) argv.push_back(arg.data());
    for (std::string& text : envText) envp.push_back(text.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, LOGIN_HARNESS, nullptr, nullptr, argv.data(), envp.data()) != 0) {
      ADD_FAILURE() << "cannot start the harness";
      return {};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The harness has exited by now, so its record is complete. Death by a signal fails this check
    // as a non-zero exit code does, but the caller still gets the recorded lines.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "harness status " << status;
    return Lines(folder_.Read("record.txt"));
  }

  std::vector<std::string> ReportLines() {
    // A report that does not exist reads as an empty one, so callers can compare its lines without
    // checking for the file.
    return folder_.Exists("UpgradeErrorReport.txt") ? Lines(folder_.Read("UpgradeErrorReport.txt"))
                                                    : std::vector<std::string>{};
  }

  // Matches the start of the whole target, query included: "/login" also counts "/login?x=1", and
  // a repeated request counts again.
  size_t Requests(const std::string& prefix) { return Starting(server_.Targets(), prefix).size(); }

  testing_support::TempFolder folder_;
  testing_support::XvfbProcess xvfb_;
  PageServer server_;
};

std::string ScriptPage(const std::string& script) {
  return "<html><body><script>" + script + "</script></body></html>";
}

struct WebCase {
  const char* name;
  std::string loginRoute;  // 302 to this location, or a page when it starts with "<"
  const char* until;       // the address to wait for
  std::vector<std::string> starts;
};

// A start is expected only when the main page itself reaches the code address with all 64
// characters and the address is not too long; the last four cases each miss one of these. The
// padded address has 28 + 64 + 5 + 1000 = 1097 characters even before the server's part.
TEST_F(LoginWindowTest, WebLoginStartsOnceWithAWholeCode) {
  const std::string code = kCodePath + k64;
  const WebCase cases[] = {
      {"302 redirect", code, "content_only_launcher", {"start " + k64 + " Oauth2"}},
      {"script redirect",
       ScriptPage("location.href='" + code + "'"),
       "content_only_launcher",
       {"start " + k64 + " Oauth2"}},
      {"meta refresh",
       "<html><head><meta http-equiv=refresh content='0;url=" + code + "&s=7'>",
       "content_only_launcher",
       {"start " + k64 + " Oauth2"}},
      {"302 to a server that refuses",
       "http://127.0.0.1:1" + code,
       "content_only_launcher",
       {"start " + k64 + " Oauth2"}},
      {"63 characters", kCodePath + k64.substr(1), "content_only_launcher", {}},
      {"address over 1023 bytes",
       code + "&pad=" + std::string(1000, 'p'),
       "content_only_launcher",
       {}},
      {"code in a sub-frame", "<html><body><iframe src='" + code + "'></iframe>", "/login", {}},
      {"code in a popup", ScriptPage("window.open('" + code + "')"), "/login", {}},
  };
  // Routes are keyed by the path without its query, so this one page answers for every code used
  // below.
  server_.Page("/content_only_launcher", "<html><body>signed in</body></html>");
  for (const WebCase& c : cases) {
    if (c.loginRoute[0] == '<') {
      server_.Page("/login", c.loginRoute);
    } else {
      server_.Redirect("/login", c.loginRoute);
    }
    const std::vector<std::string> record =
        Run({"--web-login=" + server_.address() + "/login", std::string("--until=") + c.until});
    EXPECT_EQ(Starting(record, "start"), c.starts) << c.name;
    // The "done" line is required even where no start is expected, so an empty start list cannot
    // come from a run that recorded nothing.
    EXPECT_EQ(Starting(record, "done").size(), 1u) << c.name;
  }
  // The sub-frame's page was fetched all the same.
  EXPECT_EQ(Requests(code), 5u);
}

TEST_F(LoginWindowTest, WindowAtItsPlaceAndASecondPressDoesNothing) {
  server_.Page("/login",
               "<html><body><h1>Sign in</h1><form><input name=user>"
               "<input type=password name=pw><button>Sign in</button></form>");
  const std::string shot = (folder_.path() / "login.png").string();
  // Software drawing: on a loaded machine GL compositing through llvmpipe can take seconds
  // before the page's first frame, and the picture would show an empty window.
  const std::vector<std::string> record =
      Run({"--web-login=" + server_.address() + "/login", "--until=/login", "--opens=3",
           "--screenshot=" + shot},
          {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}});
  // Each of the three presses reports "open 1", while the single request and the single report
  // entry below show that only one of them loaded the page.
  EXPECT_EQ(Starting(record, "open"), (std::vector<std::string>{"open 1", "open 1", "open 1"}));
  // The page area is 20,100 700x600: the window stands on its bottom edge.
  EXPECT_EQ(
      Starting(record, "window"),
      std::vector<std::string>{"window 20 120 650 580 0 'Moonridge login' 'Moonridge login'"});
  EXPECT_EQ(Requests("/login"), 1u);
  EXPECT_EQ(Starting(ReportLines(), "Create Web"), std::vector<std::string>{"Create Web Success!"});
  EXPECT_TRUE(std::filesystem::exists(shot));
  if (const char* keep = getenv("UI_LOGIN_SCREENSHOT"))
    std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
}

// Steam mode with the double beside the harness: id 2^64-1 shows as -1 on the login page and
// as itself in the social-connect step.
const Env kSteamOk = {{"STEAM_DOUBLE_ID", "18446744073709551615"},
                      {"STEAM_DOUBLE_APPID", "480"},
                      {"STEAM_DOUBLE_TICKET", "14000000ABCDEF"}};

// Both Steam steps and the redirect address use the local server, so a test can read the exact
// query of each step from Targets.
std::vector<std::string> SteamArgs(const std::string& server, const char* until) {
  return {"--steam",
          "--steam-api2=" + server + "/steam_login",
          "--steam-api3=" + server + "/oauth/authorize",
          "--client-id=launcher-client",
          "--redirect-uri=" + server + "/cb",
          std::string("--until=") + until};
}

// Follows the whole chain: the login step redirects to the success page, whose state value the
// harness carries into the authorize request, and that request redirects to the code address. The
// start line must then name Steam instead of Oauth2.
TEST_F(LoginWindowTest, SteamSocialConnectGivesTheCodeWithSteam) {
  server_.Redirect("/steam_login", "/social_connect/success?state=xyz");
  server_.Page("/social_connect/success", "<html><body>connected</body></html>");
  server_.Redirect("/oauth/authorize", kCodePath + k64);
  server_.Page("/content_only_launcher", "<html><body>signed in</body></html>");
  const std::vector<std::string> record =
      Run(SteamArgs(server_.address(), "content_only_launcher"), kSteamOk);
  EXPECT_EQ(Starting(record, "start"), std::vector<std::string>{"start " + k64 + " Steam"});
  EXPECT_EQ(Starting(server_.Targets(), "/steam_login"),
            std::vector<std::string>{
                "/steam_login?steam_appid=480&steam_id=-1&steam_session_ticket=14000000ABCDEF"
                "&theme=kt&utm_source=steam&utm_campaign=mrgus&utm_medium=launcher"});
  EXPECT_EQ(Starting(server_.Targets(), "/oauth/authorize"),
            std::vector<std::string>{"/oauth/authorize?response_type=code&client_id=launcher-"
                                     "client&state=xyz&redirect_uri=" +
                                     server_.address() +
                                     "/cb&steam_appid=480&steam_id=18446744073709551615"
                                     "&steam_session_ticket=14000000ABCDEF"});
  // The double appends to this log and Run does not clear it, so the exact match relies on the
  // harness running once in this test.
  EXPECT_EQ(Lines(folder_.Read("steam.log")),
            (std::vector<std::string>{"InitSteam", "ShutdownSteam"}));
}

// The success words stand after the "?" here, so the page loads as an ordinary one and no
// authorize request may follow.
TEST_F(LoginWindowTest, SteamSocialConnectOnlyInThePath) {
  server_.Redirect("/steam_login", "/page?next=social_connect/success");
  server_.Page("/page", "<html><body>page</body></html>");
  const std::vector<std::string> record = Run(SteamArgs(server_.address(), "/page"), kSteamOk);
  EXPECT_EQ(Starting(record, "done").size(), 1u);
  EXPECT_EQ(Requests("/oauth/authorize"), 0u);
  EXPECT_TRUE(Starting(record, "start").empty());
}

// One broken setup and the box its first press shows. A variable left out of env takes the
// double's default: without STEAM_DOUBLE_INIT, InitSteam returns true, so the ticket cases get
// past that step.
struct SteamFailure {
  const char* name;
  Env env;
  std::string companion;  // empty: the double beside the harness
  std::string firstBox;
};

TEST_F(LoginWindowTest, SteamFailuresShowTheirBoxAndOpenNoWindow) {
  // The number in the box tells the ticket failures apart: 5 is the double's result code passed
  // through, 1 is shown when the call succeeds but reports a length of 1025, and -1 when the
  // library has no ticket function.
  const SteamFailure cases[] = {
      {"library missing", {}, (folder_.path() / "none.so").string(), "Steam is not running!!"},
      {"InitSteam false", {{"STEAM_DOUBLE_INIT", "0"}}, "", "Steam is not running!!"},
      {"ticket error", {{"STEAM_DOUBLE_TICKET_RESULT", "5"}}, "", "fail to get steam ticket (5)!!"},
      {"ticket too long",
       {{"STEAM_DOUBLE_TICKET", "T"}, {"STEAM_DOUBLE_TICKET_LENGTH", "1025"}},
       "",
       "fail to get steam ticket (1)!!"},
      {"ticket export missing", {}, STEAM_DOUBLE_WITHOUT_TICKET, "fail to get steam ticket (-1)!!"},
  };
  for (const SteamFailure& c : cases) {
    // Each case starts without a report, so the entries counted below are its own.
    std::filesystem::remove(folder_.path() / "UpgradeErrorReport.txt");
    std::vector<std::string> args = SteamArgs(server_.address(), "none");
    args.push_back("--opens=2");
    if (!c.companion.empty()) args.push_back("--companion=" + c.companion);
    // The whole record is compared below, so a stray "start" or "done" line would fail the case
    // too.
    const std::vector<std::string> record = Run(args, c.env);
    // The second press finds the library loaded (or still missing): Steam is not running.
    EXPECT_EQ(record, (std::vector<std::string>{"box " + c.firstBox, "open 0",
                                                "box Steam is not running!!", "open 0"}))
        << c.name;
    // Two presses, two failures: the second, identical entry is counted in the report.
    EXPECT_EQ(Starting(ReportLines(), "Create Web"),
              (std::vector<std::string>{"Create Web Failed!"}))
        << c.name;
    EXPECT_EQ(Starting(ReportLines(), "(the entry above repeated 1 more times)").size(), 1u)
        << c.name;
  }
  // Checked once after the loop: in none of the cases did a failure get as far as asking for a
  // page.
  EXPECT_TRUE(server_.Targets().empty());
}

}  // namespace
}  // namespace ui_login_test
