// The texts the login shows the player and writes to the error report.
#pragma once

#include <cstdint>

namespace ui::login {

inline constexpr char kSteamNotRunning[] = "Steam is not running!!";
inline constexpr char16_t kCreateWebSuccessReport[] = u"Create Web Success!\n";
inline constexpr char16_t kCreateWebFailedReport[] = u"Create Web Failed!\n";
inline constexpr char16_t kAddressTooLongReport[] = u"Login address longer than 2047 refused!\n";

// "fail to get steam ticket (%d)!!" with `result`, in a message box.
void ShowTicketFailure(int32_t result);
// kSteamNotRunning in a message box.
void ShowSteamNotRunning();

}  // namespace ui::login
