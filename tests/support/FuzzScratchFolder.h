// The game folder a fuzz target runs each input in: one temporary folder per process, made the
// working folder only while the object lives (libFuzzer resolves its own paths against the
// original one) and removed when the process exits.
#pragma once

namespace testing_support {

class FuzzScratchFolder {
 public:
  // `prefix` names the folder under /tmp on first use ("fuzz_index_load").
  explicit FuzzScratchFolder(const char* prefix);
  ~FuzzScratchFolder();
  FuzzScratchFolder(const FuzzScratchFolder&) = delete;
  FuzzScratchFolder& operator=(const FuzzScratchFolder&) = delete;

 private:
  char previous_[4096];
};

}  // namespace testing_support
