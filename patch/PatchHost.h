// PatchHost: what the main window offers the patch engine.
//
// The engine runs on its worker thread and reaches the window only through this interface: it
// posts the three notifications (PatchNotification.h), reads the file bar's remembered range so
// it does not post an unchanged range again, and at the end of a session switches the buttons
// and the window's flags. Message boxes asked for by the worker are modal to the window; the
// worker waits for the answer.
//
// Implementations: ConsoleHost (terminal runs and tools), the GTK main window, and a recording
// host in the tests. Every operation may be called from the worker thread while the window's
// thread runs: Post never blocks for long and never calls back into the engine, the getters
// read single values, the setters only set a value and request a repaint. The host outlives
// every engine that uses it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "patch/PatchNotification.h"
#include "platform/MessageBox.h"

namespace patch {

enum class PatchButton { kStart, kFileCheck, kCommunity };

enum class PatchWindowFlag {
  kSocialLogin,     // the player logs in through a social account: keep the start button off
  kSessionRunning,  // a session is running (cleared by the worker when it ends)
  kStatusActive,    // the status line shows session texts (cleared at completion)
};

class PatchHost {
 public:
  virtual ~PatchHost() = default;

  // Queues `notification` for the window's thread, in order after everything posted before.
  virtual void Post(PatchNotification notification) = 0;
  // The range the window last applied to the file bar (RememberedRange of the maximum).
  virtual uint64_t FileBarRange() const = 0;

  virtual bool HasStartButton() const = 0;
  virtual void EnableButton(PatchButton button, bool enable) = 0;
  virtual bool WindowFlag(PatchWindowFlag flag) const = 0;
  virtual void SetWindowFlag(PatchWindowFlag flag, bool value) = 0;
  // Repaints the status line from the window's own state.
  virtual void RedrawStatus() = 0;

  // Shows a box owned by the window and returns the answer once the player has given it.
  virtual platform::MessageAnswer ShowMessageBox(const platform::MessageBoxRequest& request) = 0;

  // Writes `line` and a line end to `stream` (a failure's cause, a retry's notice) and flushes
  // it; a host that draws progress on the same terminal clears it first, so the two never share
  // a line. Write errors are ignored.
  virtual void PrintLine(std::FILE* stream, const std::string& line) {
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
  }
};

}  // namespace patch
