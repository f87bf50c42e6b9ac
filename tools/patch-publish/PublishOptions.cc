/*
 * Turns the argument lists of four patch-publish commands into option structs, returning the first
 * problem as a message. A parser fills an OptionTable with handlers that write into its struct or
 * its own locals, and Walk runs them in argument order. Required options, numbers and combinations
 * are checked only after the walk, so options may come in any order. CheckRemoteFolder is the last
 * check of each parser and also judges a default folder name. After an error the struct may
 * already hold some of the values.
 */
#include "tools/patch-publish/PublishOptions.h"

#include <charconv>
#include <functional>
#include <map>

namespace publish {
namespace {

// Walks "--name value" pairs and "--flag" switches; the handlers store what they get.
struct OptionTable {
  std::map<std::string_view, std::function<void(std::string_view)>> values;
  std::map<std::string_view, std::function<void()>> flags;
};

// Stops at the first argument it cannot place; handlers called before that have already stored
// their values. Names must match exactly, so "--jobs=4" is unknown. A repeated option runs its
// handler again, and as the handlers assign, the last value wins.
std::string Walk(Args args, const OptionTable& table) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (auto flag = table.flags.find(arg); flag != table.flags.end()) {
      flag->second();
      continue;
    }
    auto value = table.values.find(arg);
    if (value == table.values.end()) return "unknown argument '" + std::string(arg) + "'";
    if (i + 1 >= args.size()) return std::string(arg) + " needs a value";
    // Takes the next argument whatever it looks like and steps past it: "--out --force" stores
    // "--force" as the folder and does not set the switch.
    value->second(args[++i]);
  }
  return "";
}

// Leaves `count` alone when `jobs` is empty, which is how the struct's default of 0 survives an
// omitted option. An explicit 0 is refused.
std::string ParseJobs(const std::string& jobs, unsigned* count) {
  if (jobs.empty()) return "";
  const auto [end, ec] = std::from_chars(jobs.data(), jobs.data() + jobs.size(), *count);
  // from_chars stops at the first non-digit without an error, so `end` must be compared too: "8x"
  // parses as 8 but leaves `end` on the x. A number too large for the type shows in `ec`.
  if (ec != std::errc() || end != jobs.data() + jobs.size() || *count == 0 || *count > 256) {
    return "--jobs takes a number from 1 to 256";
  }
  return "";
}

// The optional tells an omitted option, which keeps the default, from an empty value, which
// from_chars rejects. Unlike for --jobs, 0 is accepted.
std::string ParseValidFor(const std::optional<std::string>& days, unsigned* count) {
  if (!days) return "";
  const auto [end, ec] = std::from_chars(days->data(), days->data() + days->size(), *count);
  if (ec != std::errc() || end != days->data() + days->size() || *count > 36500) {
    return "--valid-for takes a number of days from 0 to 36500";
  }
  return "";
}

}  // namespace

std::string CheckRemoteFolder(std::string_view folder) {
  if (folder.empty()) return "the remote folder is empty";
  if (folder.front() == '/' || folder.back() == '/') {
    return "the remote folder must not start or end with '/'";
  }
  // Checks the text between slashes step by step. "a//b" gives "a" from 0 to 1, then an empty step
  // at 2, and is refused. After the last step `end` is the size, so `from` becomes size + 1 and
  // the loop ends.
  size_t from = 0;
  while (from <= folder.size()) {
    size_t end = folder.find('/', from);
    if (end == std::string_view::npos) end = folder.size();
    const std::string_view step = folder.substr(from, end - from);
    if (step.empty() || step == "." || step == "..") {
      return "the remote folder must not hold empty, '.' or '..' steps";
    }
    from = end + 1;
  }
  for (char c : folder) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would
    // otherwise be negative and count as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == ' ' || c == '#' || c == '\\' || c == '?' ||
        c == '%') {
      return "the remote folder must not hold blanks, '#', '\\', '?', '%' or control characters";
    }
  }
  return "";
}

std::string ParsePublishArgs(Args args, PublishOptions* o) {
  // These texts wait until the walk is over, because a handler returns nothing and so cannot
  // report a bad number. The handlers capture them by reference, so the table must not outlive
  // this call.
  std::string jobs;
  std::optional<std::string> keep;
  std::optional<std::string> validFor;
  std::optional<std::string> deltaVersions;
  OptionTable table;
  table.values = {
      {"--game", [&](std::string_view v) { o->game = v; }},
      {"--out", [&](std::string_view v) { o->out = v; }},
      {"--remote-folder", [&](std::string_view v) { o->remoteFolder = v; }},
      {"--translate", [&](std::string_view v) { o->translate = std::string(v); }},
      {"--delete-list", [&](std::string_view v) { o->deleteList = std::string(v); }},
      {"--launcher", [&](std::string_view v) { o->launcher = std::string(v); }},
      {"--deployment", [&](std::string_view v) { o->deployment = std::string(v); }},
      {"--sign-key", [&](std::string_view v) { o->signKey = std::string(v); }},
      {"--valid-for", [&](std::string_view v) { validFor = std::string(v); }},
      {"--next-key", [&](std::string_view v) { o->nextKey = std::string(v); }},
      {"--jobs", [&](std::string_view v) { jobs = v; }},
      {"--keep", [&](std::string_view v) { keep = v; }},
      {"--delta-versions", [&](std::string_view v) { deltaVersions = std::string(v); }},
  };
  bool noDeltas = false;
  table.flags = {{"--no-deltas", [&] { noDeltas = true; }},
                 {"--no-reuse", [&] { o->reuse = false; }},
                 {"--force", [&] { o->force = true; }},
                 {"--dry-run", [&] { o->dryRun = true; }}};
  if (std::string error = Walk(args, table); !error.empty()) return error;
  if (o->game.empty()) return "--game DIR is required";
  if (o->out.empty()) return "--out ROOT is required";
  if (std::string error = ParseJobs(jobs, &o->jobs); !error.empty()) return error;
  // Looks at presence, not order, so --next-key may stand before --sign-key. It has to test
  // `validFor`, since `validForDays` holds 90 even when the option is omitted.
  if ((validFor || o->nextKey) && !o->signKey) {
    return "--valid-for and --next-key go with --sign-key";
  }
  if (std::string error = ParseValidFor(validFor, &o->validForDays); !error.empty()) return error;
  if (keep) {
    // Parsed into a local so that `o->keep` is set only by a valid number.
    size_t count = 0;
    const auto [end, ec] = std::from_chars(keep->data(), keep->data() + keep->size(), count);
    if (ec != std::errc() || end != keep->data() + keep->size() || count == 0) {
      return "--keep takes a number of at least 1";
    }
    o->keep = count;
  }
  if (noDeltas && deltaVersions) return "--no-deltas and --delta-versions exclude each other";
  if (deltaVersions) {
    const auto [end, ec] = std::from_chars(
        deltaVersions->data(), deltaVersions->data() + deltaVersions->size(), o->deltaVersions);
    if (ec != std::errc() || end != deltaVersions->data() + deltaVersions->size() ||
        o->deltaVersions > 64) {
      return "--delta-versions takes a number from 0 to 64";
    }
  }
  // Publish skips the delta step at 0; without this line the default of 3 would stay in force.
  if (noDeltas) o->deltaVersions = 0;
  return CheckRemoteFolder(o->remoteFolder);
}

std::string ParseServerRecordArgs(Args args, ServerRecordOptions* o) {
  std::string packMode;
  OptionTable table;
  table.values = {
      {"--server", [&](std::string_view v) { o->server = v; }},
      {"--remote-folder", [&](std::string_view v) { o->remoteFolder = v; }},
      {"--pack-mode", [&](std::string_view v) { packMode = v; }},
      {"--out", [&](std::string_view v) { o->out = v; }},
      {"--deployment", [&](std::string_view v) { o->deployment = std::string(v); }},
  };
  if (std::string error = Walk(args, table); !error.empty()) return error;
  if (o->server.empty()) return "--server ADDRESS is required";
  if (o->out.empty()) return "--out FILE is required";
  // An omitted option leaves the text empty and fails here too, so --pack-mode is required
  // although the struct has a default.
  if (packMode != "0" && packMode != "1") return "--pack-mode takes 0 or 1";
  o->packMode = packMode == "1";
  // ServerRecordOptions has no default folder, so the empty check in CheckRemoteFolder makes
  // --remote-folder required for this command.
  return CheckRemoteFolder(o->remoteFolder);
}

// --valid-for and --next-key need no pairing check as in ParsePublishArgs, because --sign-key is
// itself required.
std::string ParseResignArgs(Args args, ResignOptions* o) {
  std::string jobs;
  std::optional<std::string> validFor;
  OptionTable table;
  table.values = {
      {"--out", [&](std::string_view v) { o->out = v; }},
      {"--remote-folder", [&](std::string_view v) { o->remoteFolder = v; }},
      {"--sign-key", [&](std::string_view v) { o->signKey = v; }},
      {"--valid-for", [&](std::string_view v) { validFor = std::string(v); }},
      {"--next-key", [&](std::string_view v) { o->nextKey = std::string(v); }},
      {"--jobs", [&](std::string_view v) { jobs = v; }},
  };
  if (std::string error = Walk(args, table); !error.empty()) return error;
  if (o->out.empty()) return "--out ROOT is required";
  if (o->signKey.empty()) return "--sign-key FILE is required";
  if (std::string error = ParseJobs(jobs, &o->jobs); !error.empty()) return error;
  if (std::string error = ParseValidFor(validFor, &o->validForDays); !error.empty()) return error;
  return CheckRemoteFolder(o->remoteFolder);
}

std::string ParseVerifyArgs(Args args, VerifyOptions* o) {
  std::string jobs;
  OptionTable table;
  table.values = {
      {"--out", [&](std::string_view v) { o->out = v; }},
      {"--remote-folder", [&](std::string_view v) { o->remoteFolder = v; }},
      {"--key", [&](std::string_view v) { o->key = v; }},
      {"--jobs", [&](std::string_view v) { jobs = v; }},
  };
  if (std::string error = Walk(args, table); !error.empty()) return error;
  if (o->out.empty()) return "--out ROOT is required";
  if (o->key.empty()) return "--key PUB is required";
  if (std::string error = ParseJobs(jobs, &o->jobs); !error.empty()) return error;
  return CheckRemoteFolder(o->remoteFolder);
}

}  // namespace publish
