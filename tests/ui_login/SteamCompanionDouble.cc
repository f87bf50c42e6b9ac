// A stand-in for the Steam companion library, steered by environment variables read at each
// call:
//   STEAM_DOUBLE_INIT=0            InitSteam says no Steam session is available
//   STEAM_DOUBLE_ID, STEAM_DOUBLE_APPID   the ids (decimal; 0 when unset)
//   STEAM_DOUBLE_TICKET            the ticket text
//   STEAM_DOUBLE_TICKET_RESULT     a non-zero result code for the ticket call
//   STEAM_DOUBLE_TICKET_LENGTH     the length reported for the ticket (default: its size)
//   STEAM_DOUBLE_LOG               a file that gets one line per InitSteam and ShutdownSteam
// Built a second time with STEAM_DOUBLE_WITHOUT_TICKET, which leaves out the ticket export.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* Env(const char* name) {
  const char* value = getenv(name);
  return value == nullptr ? "" : value;
}

void Log(const char* line) {
  const char* path = getenv("STEAM_DOUBLE_LOG");
  if (path == nullptr) return;
  if (FILE* file = fopen(path, "a")) {
    fprintf(file, "%s\n", line);
    fclose(file);
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) bool InitSteam() {
  Log("InitSteam");
  return strcmp(Env("STEAM_DOUBLE_INIT"), "0") != 0;
}

__attribute__((visibility("default"))) uint64_t GetSteamID() {
  return strtoull(Env("STEAM_DOUBLE_ID"), nullptr, 10);
}

__attribute__((visibility("default"))) uint32_t GetSteamAppID() {
  return static_cast<uint32_t>(strtoul(Env("STEAM_DOUBLE_APPID"), nullptr, 10));
}

#ifndef STEAM_DOUBLE_WITHOUT_TICKET
__attribute__((visibility("default"))) int32_t GetSteamAuthSessionTicket(char* buffer,
                                                                         uint32_t* length) {
  if (const int32_t result = static_cast<int32_t>(atoi(Env("STEAM_DOUBLE_TICKET_RESULT")))) {
    return result;
  }
  const char* ticket = Env("STEAM_DOUBLE_TICKET");
  const size_t size = strlen(ticket);
  if (size < *length) memcpy(buffer, ticket, size + 1);
  const char* reported = getenv("STEAM_DOUBLE_TICKET_LENGTH");
  *length = reported != nullptr ? static_cast<uint32_t>(strtoul(reported, nullptr, 10))
                                : static_cast<uint32_t>(size);
  return 0;
}
#endif

__attribute__((visibility("default"))) void ShutdownSteam() {
  Log("ShutdownSteam");
}

}  // extern "C"
