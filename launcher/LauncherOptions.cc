/*
 * Turns the argument list into LauncherOptions in two passes. The first sorts the words: long
 * options, their separate values and the forms -h and -V go to a private list, the others to rest
 * in their given order. The second runs getopt_long over that list, converts values with
 * ParseCount and ParseRate, and stops at the first error. Callers have to look at error first,
 * since the other fields may then be only partly filled.
 */
#include "launcher/LauncherOptions.h"

#include <getopt.h>

#include <charconv>
#include <string_view>

#include "app/LauncherMod.h"

namespace launcher {
namespace {

constexpr int kMaxRetries = 1000;

// The ids start above the character codes, so none can be mistaken for the ':' or '?' that
// getopt_long returns for a bad option.
enum OptionId : int {
  kHelp = 1000,
  kVersion,
  kHeadless,
  kRetries,
  kMaxTransfers,
  kLimitRate,
  kQuiet,
  kVerbose
};

// getopt_long stops at the all-null row, so new options go above it. TakesValue reads this table
// too, so a required_argument entry also gets its separate value collected.
constexpr option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"headless", no_argument, nullptr, kHeadless},
    {"retries", required_argument, nullptr, kRetries},
    {"max-transfers", required_argument, nullptr, kMaxTransfers},
    {"limit-rate", required_argument, nullptr, kLimitRate},
    {"quiet", no_argument, nullptr, kQuiet},
    {"verbose", no_argument, nullptr, kVerbose},
    {nullptr, 0, nullptr, 0},
};

// The argument must have at least two characters, or substr throws. In "--retries=3" the '=' is at
// 9, and 9 - 2 gives the seven letters of the name; without '=' the length is huge and substr
// clips it to the rest of the word.
bool TakesValue(std::string_view argument) {
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  for (const option& o : kOptions) {
    if (o.name != nullptr && o.has_arg == required_argument && name == o.name) return true;
  }
  return false;
}

// Whole decimal text within [low, high].
bool ParseCount(const char* text, int low, int high, int* value) {
  const std::string_view view(text);
  // from_chars takes no leading space or plus sign, and end must reach the end of the text, so
  // "3x" and "" fail. The number is stored before the range test: "2000" for --retries returns
  // false but leaves 2000 in value.
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), *value);
  return error == std::errc() && end == view.data() + view.size() && *value >= low &&
         *value <= high;
}

// Digits with an optional k or M suffix (1024-based), within [0, kMaxLimitRate].
bool ParseRate(const char* text, int64_t* value) {
  std::string_view view(text);
  int shift = 0;
  if (!view.empty() && (view.back() == 'k' || view.back() == 'K')) shift = 10;
  if (!view.empty() && (view.back() == 'm' || view.back() == 'M')) shift = 20;
  if (shift != 0) view.remove_suffix(1);
  int64_t number = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), number);
  // The limit is shifted down rather than the number up, so nothing can overflow: with M it is
  // 1073741824 >> 20 = 1024, so "1024M" passes and "1025M" fails. Refusing negatives keeps -1 free
  // to mean not given.
  if (view.empty() || error != std::errc() || end != view.data() + view.size() || number < 0 ||
      number > (LauncherOptions::kMaxLimitRate >> shift)) {
    return false;
  }
  *value = number << shift;
  return true;
}

}  // namespace

LauncherOptions ParseLauncherOptions(const std::vector<std::string>& arguments) {
  LauncherOptions options;
  // getopt_long sees only the long options and their values; the single-dash switches are not
  // options of getopt's kind ("-checkdetail" is one word) and stay as they are.
  std::vector<std::string> longOnes{"Launcher.exe"};
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The short forms players try first.
    if (argument == "-h" || argument == "-V") {
      longOnes.push_back(argument == "-h" ? "--help" : "--version");
      continue;
    }
    // Two dashes alone count as a plain word, so getopt_long does not meet them as its
    // end-of-options mark.
    if (argument.size() <= 2 || argument.compare(0, 2, "--") != 0) {
      options.rest.push_back(argument);
      continue;
    }
    longOnes.push_back(argument);
    // The next word is taken whatever it looks like: in "--retries -f" the value is "-f", which
    // ParseCount then refuses. With no next word, getopt_long reports the missing value.
    if (argument.find('=') == std::string::npos && TakesValue(argument) &&
        i + 1 < arguments.size()) {
      longOnes.push_back(arguments[++i]);
    }
  }
  std::vector<char*> argv;
  // The pointers lead into the strings of longOnes, so it must not grow or change from here on.
  for (std::string& text : longOnes) argv.push_back(text.data());
  argv.push_back(nullptr);
  opterr = 0;
  optind = 0;  // 0 resets getopt's state, so the parser may run more than once
  for (;;) {
    // The plus stops at a plain word instead of reordering argv, so optind also indexes longOnes;
    // the colon makes a missing value come back as ':' rather than '?'.
    const int id =
        getopt_long(static_cast<int>(longOnes.size()), argv.data(), "+:", kOptions, nullptr);
    if (id == -1) break;
    switch (id) {
      case kHelp:
        options.help = true;
        break;
      case kVersion:
        options.version = true;
        break;
      case kHeadless:
        options.headless = true;
        break;
      case kQuiet:
        options.quiet = true;
        break;
      case kVerbose:
        options.verbose = true;
        break;
      case kRetries:
        if (!ParseCount(optarg, 0, kMaxRetries, &options.retries)) {
          options.error = "--retries takes a count from 0 to " + std::to_string(kMaxRetries);
        }
        break;
      case kMaxTransfers:
        // The lower bound of 1 keeps 0 free to mean not given.
        if (!ParseCount(optarg, 1, app::kMaxTransfers, &options.maxTransfers)) {
          options.error =
              "--max-transfers takes a count from 1 to " + std::to_string(app::kMaxTransfers);
        }
        break;
      case kLimitRate:
        if (!ParseRate(optarg, &options.limitRate)) {
          options.error =
              "--limit-rate takes bytes per second (k and M: 1024 and 1048576 times), 0 to 1G";
        }
        break;
      case ':':
        // getopt_long has already moved past the word at fault: for a lone "--retries" optind is 2
        // and the word is argv[1].
        options.error = std::string(argv[optind - 1]) + " needs a value";
        break;
      default:
        // A value given to a plain flag, as in "--quiet=1", ends here too.
        options.error = "unknown option " + std::string(argv[optind - 1]);
        break;
    }
    // Leaves the loop, not just the switch, so a later error cannot replace the first one's text.
    if (!options.error.empty()) break;
  }
  if (options.error.empty() && optind < static_cast<int>(longOnes.size())) {
    options.error = "unexpected argument " + longOnes[optind];
  }
  // Tested after the loop, so the order of the two options does not matter.
  if (options.error.empty() && options.quiet && options.verbose) {
    options.error = "--quiet and --verbose exclude each other";
  }
  return options;
}

void PrintLauncherUsage(std::FILE* out) {
  std::fputs(
      "Usage: Launcher.exe [--headless] [--retries N] [--max-transfers N] [--limit-rate RATE]\n"
      "                    [--quiet|--verbose] [SWITCH...]\n"
      "Try 'Launcher.exe --help' for more.\n",
      out);
}

void PrintLauncherHelp(std::FILE* out) {
  // The numbers in this text are literals: the default of 4 repeats kDefaultRetries, so a changed
  // constant needs a change here too.
  std::fputs(
      "Usage: Launcher.exe [OPTION...] [SWITCH...]\n"
      "Brings the game in this launcher's folder up to the version on the patch server, then\n"
      "offers to start it. With a display it opens its window; otherwise (or with --headless)\n"
      "it works on the console and ends when the session ends.\n"
      "\n"
      "Options:\n"
      "  --headless     work on the console even when a display is available\n"
      "  --retries N    on the console, retry a failed transfer N times (default 4) with\n"
      "                 growing waits (1, 2, 4, 8, 16 s), then end with its status\n"
      "  --max-transfers N\n"
      "                 on the console, fetch up to N game files at once (1 to 100;\n"
      "                 default: OPT_MAX_TRANSFERS of LauncherMod.ini, or 100; fewer\n"
      "                 while the link or the server takes no more, at most 32 over\n"
      "                 HTTP/1.1, where each takes a connection)\n"
      "  --limit-rate RATE\n"
      "                 on the console, receive at most RATE bytes per second over all\n"
      "                 transfers together; k and M multiply by 1024 and 1048576 (500k,\n"
      "                 2M); 0 for no limit (default: OPT_MAX_RECV_SPEED of\n"
      "                 LauncherMod.ini, or 0)\n"
      "  --quiet        print errors only\n"
      "  --verbose      also print each file checked, each file's bytes and the settings\n"
      "  -h, --help     print this help and end\n"
      "  -V, --version  print the version and end\n"
      "\n"
      "Switches:\n"
      "  -f             full check (every file read back) and pack check\n"
      "  -q             quick check (sizes and times only)\n"
      "  -checkdetail   pack check\n"
      "  -l TYPE        send the launch report of TYPE and end\n"
      "  -url, ADDRESS  start in the registered game folder (corvanetsm: addresses)\n"
      "  -noreborn      run without making the _Launcher.exe copy\n"
      "  -g             start the game with a social login\n"
      "  -a NAME, -p PASSWORD\n"
      "                 the account and password the game is started with\n"
      "  -steam         Steam mode\n"
      "Any other word ends with status 2 before anything is registered or fetched.\n"
      "\n"
      "Exit status:\n"
      "  0    completed (or the report or game start was handled)\n"
      "  1    another failure (the lists could not be loaded, a file could not be stored)\n"
      "  2    usage: an unknown option or switch, or a bad value\n"
      "  3    the patch server cannot be reached or refuses (connection, TLS, timeout, HTTP 5xx,\n"
      "       408, 429)\n"
      "  4    bad data from the server (HTTP 4xx, an HTML page, a damaged list or package, a\n"
      "       list entry with an unsafe name or size, a list or delete list naming the\n"
      "       launcher's own files, a refused launcher update, with an update key a record,\n"
      "       list or file that is not the signed release's)\n"
      "  5    local disk: full, not writable, or a file that cannot be created or written\n"
      "  6    another launcher runs in this folder\n"
      "  7    needs a display\n"
      "  8    the game cannot be started (-g or an address that starts it)\n"
      "  130  stopped (Ctrl-C); a second Ctrl-C ends at once\n"
      "\n"
      "Each failure prints its cause on standard error: the address, host and port, the\n"
      "transfer library's error or the HTTP status, or the file and the system's reason.\n"
      "Before fetching, the space the update needs is compared with the free space of the\n"
      "game folder's file system: too little ends at once with status 5.\n"
      "\n"
      "Progress: on a terminal two lines redrawn in place, the file's bytes, speed and time\n"
      "left, and the files done; otherwise one plain line per phase and per fetched file. A\n"
      "summary line ends the run: files checked and fetched, bytes, time, speed, result.\n",
      out);
}

}  // namespace launcher
