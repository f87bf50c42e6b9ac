// RecordingPatchHost: a PatchHost for tests that keeps everything the engine does to it.
//
// Notifications are recorded in posting order and applied at once, as by a window that has
// handled all it was posted: a file-bar range becomes the remembered range. An optional hook
// sees each notification after it is recorded (on the posting thread) and may, for example, set
// the session's stop flag. Message boxes are recorded and answered with their default answer.
// Thread-safe.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <vector>

#include "patch/PatchHost.h"

namespace testing_support {

class RecordingPatchHost : public patch::PatchHost {
 public:
  using Hook = std::function<void(const patch::PatchNotification&)>;

  void Post(patch::PatchNotification notification) override;
  uint64_t FileBarRange() const override;
  bool HasStartButton() const override { return true; }
  void EnableButton(patch::PatchButton button, bool enable) override;
  bool WindowFlag(patch::PatchWindowFlag flag) const override;
  void SetWindowFlag(patch::PatchWindowFlag flag, bool value) override;
  void RedrawStatus() override;
  platform::MessageAnswer ShowMessageBox(const platform::MessageBoxRequest& request) override;

  // Set before the engine runs.
  void SetHook(Hook hook) { m_hook = std::move(hook); }
  std::vector<patch::PatchNotification> Notifications() const;
  // The texts of the recorded WM_PATCH_STATUS notifications.
  std::vector<std::u16string> StatusTexts() const;
  std::vector<platform::MessageBoxRequest> MessageBoxes() const;
  bool ButtonEnabled(patch::PatchButton button) const;
  int RedrawCount() const;
  void Clear();

 private:
  Hook m_hook;
  mutable std::mutex m_mutex;
  std::vector<patch::PatchNotification> m_notifications;
  std::vector<platform::MessageBoxRequest> m_boxes;
  uint64_t m_fileBarRange = 100;  // a bar's range before any is set: 0..100
  std::array<bool, 3> m_buttons{};
  std::array<bool, 3> m_flags{};
  int m_redraws = 0;
};

}  // namespace testing_support
