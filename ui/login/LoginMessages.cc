#include "ui/login/LoginMessages.h"

#include <string>

#include "platform/MessageBox.h"

namespace ui::login {
namespace {

// The boxes name no caption of their own; "Error" is what the player saw for such boxes.
constexpr char kCaption[] = "Error";

}  // namespace

void ShowTicketFailure(int32_t result) {
  platform::ShowMessageBox("fail to get steam ticket (" + std::to_string(result) + ")!!", kCaption);
}

void ShowSteamNotRunning() {
  platform::ShowMessageBox(kSteamNotRunning, kCaption);
}

}  // namespace ui::login
