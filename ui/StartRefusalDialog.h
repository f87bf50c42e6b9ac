// The player's view of a start that could not hand over to its copy (app/StartRefusal.h), when a
// display could be opened (ui::OpenDisplay, MainWindow.h).
//
// ShowStartRefusal(): when another launcher runs in the folder and its windows can be brought
// to the front (platform/X11Windows.h, found by the process that holds the copy's lock), that is
// all: the player goes on in the running launcher. Otherwise (a read-only or full folder, a
// running launcher without a window, Wayland) a modal error dialog titled "Moonridge launcher"
// shows the refusal's words with an OK button, and the call returns once it is answered or
// closed. Main thread only, after OpenDisplay() succeeded.
#pragma once

#include "app/StartRefusal.h"

namespace ui {

void ShowStartRefusal(const app::StartRefusal& refusal);

}  // namespace ui
