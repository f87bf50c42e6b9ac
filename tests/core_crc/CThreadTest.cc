/*
 * Exercises CThread's life cycle: start, exit code while running, waiting, a second wait, and
 * destruction. Work comes either from an overridden Run or from a procedure given to the
 * constructor, and each test reads the thread's results only after Wait or the destructor has
 * returned.
 */
#include "core/CThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace core {
namespace {

// Records the order of the default runner's calls and blocks in Run() until released.
class RecordingThread : public CThread {
 public:
  // Waiting must happen here: by the time the base destructor runs, the members that Run uses are
  // gone and the overrides no longer apply.
  ~RecordingThread() override { Wait(); }

  int32_t Run(int32_t parameter) override {
    m_calls += "run(" + std::to_string(parameter) + ") ";
    while (!m_release.load()) std::this_thread::yield();
    return 7;
  }
  void OnBegin() override { m_calls += "begin "; }
  void OnEnd() override { m_calls += "end"; }

  std::string m_calls;  // written by the thread, read after Wait()
  std::atomic<bool> m_release{false};
};

TEST(CThreadTest, DefaultRunnerCallsOverridesAndKeepsTheExitCode) {
  RecordingThread thread;
  EXPECT_EQ(thread.Wait(), 0) << "nothing to wait for before Start";
  ASSERT_TRUE(thread.Start());
  // Run spins until m_release is set, so the thread cannot have finished yet and -1 is certain.
  EXPECT_EQ(thread.ExitCode(), -1) << "running";
  EXPECT_FALSE(thread.Start()) << "already started and not waited for";
  thread.m_release = true;
  EXPECT_EQ(thread.Wait(), 7);
  EXPECT_EQ(thread.m_calls, "begin run(0) end");
  EXPECT_NE(thread.ThreadId(), 0u);
  EXPECT_EQ(thread.Wait(), 7) << "a second Wait returns the kept code";
}

TEST(CThreadTest, RunsAGivenProcedureOrTheDefaultRun) {
  // Static storage lets the lambda use the variable without a capture.
  static std::atomic<CThread*> seen{nullptr};
  CThread withProcedure([](CThread* self) -> int32_t {
    seen = self;
    return 42;
  });
  ASSERT_TRUE(withProcedure.Start());
  EXPECT_EQ(withProcedure.Wait(), 42);
  EXPECT_EQ(seen.load(), &withProcedure);

  CThread plain;  // the default Run returns the exit code, which Start set to -1
  ASSERT_TRUE(plain.Start());
  EXPECT_EQ(plain.Wait(), -1);
}

TEST(CThreadTest, DestructionWaitsForTheThread) {
  static std::atomic<bool> finished{false};
  {
    // The sleep makes it likely that the scope ends while the thread is still busy; a destructor
    // that did not wait would then leave the flag false.
    CThread thread([](CThread*) -> int32_t {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      finished = true;
      return 0;
    });
    ASSERT_TRUE(thread.Start());
  }
  EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace core
