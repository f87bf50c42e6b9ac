/*
 * Wraps a run-time loaded library behind typed calls. Load publishes the handle only after a
 * successful start; each later call looks its export up by name and falls back to a fixed value
 * when it is absent. The destructor shuts the session down and unloads the library.
 */
#include "ui/login/SteamCompanion.h"

#include <dlfcn.h>

#include <cstring>

#include "platform/ExecutableFolder.h"

namespace ui::login {
namespace {

using InitSteamFn = bool (*)();
using GetSteamIdFn = uint64_t (*)();
using GetSteamAppIdFn = uint32_t (*)();
using GetTicketFn = int32_t (*)(char*, uint32_t*);
using ShutdownSteamFn = void (*)();

}  // namespace

SteamCompanion::~SteamCompanion() {
  if (m_hLibrary == nullptr) return;
  // Must run before dlclose, which may unmap the code being called.
  if (auto shutdown = reinterpret_cast<ShutdownSteamFn>(Symbol("ShutdownSteam"))) shutdown();
  dlclose(m_hLibrary);
}

bool SteamCompanion::Load(const std::string& path) {
  if (m_hLibrary != nullptr) return false;
  // RTLD_NOW makes unresolved functions fail here rather than at a later call; RTLD_LOCAL keeps
  // the library's symbols from later loaded ones.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  auto init = reinterpret_cast<InitSteamFn>(dlsym(library, "InitSteam"));
  if (init == nullptr || !init()) {
    dlclose(library);
    return false;
  }
  // Stored last, so the destructor shuts down only a session that really started.
  m_hLibrary = library;
  return true;
}

void* SteamCompanion::Symbol(const char* name) const {
  // Without the test, dlsym on a null handle could search the whole process's symbols.
  return m_hLibrary == nullptr ? nullptr : dlsym(m_hLibrary, name);
}

uint64_t SteamCompanion::SteamId() const {
  auto get = reinterpret_cast<GetSteamIdFn>(Symbol("GetSteamID"));
  return get == nullptr ? 0 : get();
}

uint32_t SteamCompanion::AppId() const {
  auto get = reinterpret_cast<GetSteamAppIdFn>(Symbol("GetSteamAppID"));
  return get == nullptr ? 0 : get();
}

int32_t SteamCompanion::Ticket(std::string* ticket) const {
  auto get = reinterpret_cast<GetTicketFn>(Symbol("GetSteamAuthSessionTicket"));
  if (get == nullptr) return kTicketMissingExport;
  char buffer[kTicketBufferSize] = {};
  // In and out: the buffer's capacity going in, the ticket's size coming back.
  uint32_t length = kTicketBufferSize;
  const int32_t result = get(buffer, &length);
  if (result != 0) return result;
  if (length > kTicketBufferSize) return kTicketTooLong;
  // The text ends at its NUL, or at the buffer's end when the library wrote none.
  ticket->assign(buffer, strnlen(buffer, sizeof buffer));
  return 0;
}

int32_t SteamCompanion::Identity(SteamIdentity* identity) const {
  identity->steamId = SteamId();
  identity->appId = AppId();
  return Ticket(&identity->ticket);
}

std::string DefaultSteamCompanionPath() {
  return platform::ExecutableFolder() + "/" + kSteamCompanionFileName;
}

}  // namespace ui::login
