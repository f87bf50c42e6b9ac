// The Steam companion library, loaded at run time from a file beside the launcher
// (kSteamCompanionFileName), with five C exports:
//   bool     InitSteam(void)                          true when a Steam session is available
//   uint64_t GetSteamID(void)                         the player's Steam id
//   uint32_t GetSteamAppID(void)                      the game's application id
//   int32_t  GetSteamAuthSessionTicket(char* buffer, uint32_t* length)
//            buffer of kTicketBufferSize zeroed bytes, *length = kTicketBufferSize on entry;
//            0 on success with a NUL-terminated text ticket and its size in *length
//   void     ShutdownSteam(void)
//
// Load() succeeds once per owner: only when the library was not loaded yet, opens and
// "InitSteam" says yes. "InitSteam" saying no closes the library again; after a success the
// library stays loaded whatever happens later, so every further Load() fails (the player is
// told Steam is not running; a failed ticket cannot be retried by loading again).
// A missing id export gives 0; a missing ticket export gives kTicketMissingExport, a length
// larger than the buffer kTicketTooLong, other results are the library's own.
//
// Owns the library handle: the destructor calls "ShutdownSteam" and closes it. Not
// thread-safe; the main loop's thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/login/LoginAddress.h"

namespace ui::login {

inline constexpr char kSteamCompanionFileName[] = "libsteam_companion.so";

class SteamCompanion {
 public:
  static constexpr uint32_t kTicketBufferSize = 1024;
  static constexpr int32_t kTicketMissingExport = -1;
  static constexpr int32_t kTicketTooLong = 1;

  SteamCompanion() = default;
  ~SteamCompanion();
  SteamCompanion(const SteamCompanion&) = delete;
  SteamCompanion& operator=(const SteamCompanion&) = delete;

  // `path`: the library file; see above.
  bool Load(const std::string& path);
  bool Loaded() const { return m_hLibrary != nullptr; }

  uint64_t SteamId() const;
  uint32_t AppId() const;
  // 0 and `*ticket` set on success; otherwise the result code and `*ticket` untouched.
  int32_t Ticket(std::string* ticket) const;
  // Id, application id and ticket together; the ticket's result code as Ticket().
  int32_t Identity(SteamIdentity* identity) const;

 private:
  void* Symbol(const char* name) const;

  void* m_hLibrary = nullptr;
};

// kSteamCompanionFileName in the launcher executable's folder.
std::string DefaultSteamCompanionPath();

}  // namespace ui::login
