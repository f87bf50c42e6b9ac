// A message box host for tests: records every box and answers with its default answer. It is
// the current host from construction to destruction.
#pragma once

#include <mutex>
#include <vector>

#include "platform/MessageBox.h"

namespace testing_support {

class RecordingMessageBoxHost : public platform::MessageBoxHost {
 public:
  RecordingMessageBoxHost() : m_previous(platform::SetMessageBoxHost(this)) {}
  ~RecordingMessageBoxHost() override { platform::SetMessageBoxHost(m_previous); }

  platform::MessageAnswer Show(const platform::MessageBoxRequest& request) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.push_back(request);
    return platform::DefaultAnswer(request);
  }

  std::vector<platform::MessageBoxRequest> Boxes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
  }

 private:
  platform::MessageBoxHost* m_previous;
  std::mutex m_mutex;
  std::vector<platform::MessageBoxRequest> m_boxes;
};

}  // namespace testing_support
