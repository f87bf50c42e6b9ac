/*
 * Exercises the queue that carries progress, range and status notifications from worker threads to
 * a receiver, and the console host that writes status texts to a stream. Workers push, the
 * receiver drains everything pending in one call, and the queue calls its wake callback when it
 * stops being empty. A full queue refuses a push, so a worker that must not lose a text has to
 * retry.
 */
#include "patch/PatchNotificationQueue.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "patch/ConsoleHost.h"

namespace patch {
namespace {

using N = PatchNotification;

TEST(PatchNotificationQueueTest, KeepsOrderAndFoldsRepeatedPositions) {
  struct Case {
    const char* what;
    std::vector<N> pushed;
    std::vector<N> taken;
  };
  // In the first row position 5 gives way to 0, while 10 stays an entry of its own because the
  // range lies between them. Four pushes therefore leave three entries, and the folded push still
  // returns true.
  const Case cases[] = {
      {"a position replaces the position of the same bar just before it",
       {N::Progress(0, 5), N::Progress(0, 0), N::Range(0, 900), N::Progress(0, 10)},
       {N::Progress(0, 0), N::Range(0, 900), N::Progress(0, 10)}},
      {"positions of different bars, or with anything between, all stay",
       {N::Progress(0, 1), N::Progress(1, 2), N::Status(u"x", kStatusBlack), N::Progress(1, 3)},
       {N::Progress(0, 1), N::Progress(1, 2), N::Status(u"x", kStatusBlack), N::Progress(1, 3)}},
      {"ranges and texts are never folded",
       {N::Range(0, 1), N::Range(0, 1), N::Status(u"a", 1), N::Status(u"a", 1)},
       {N::Range(0, 1), N::Range(0, 1), N::Status(u"a", 1), N::Status(u"a", 1)}},
  };
  for (const Case& c : cases) {
    PatchNotificationQueue queue;
    for (const N& n : c.pushed) EXPECT_TRUE(queue.Push(n)) << c.what;
    std::vector<N> taken;
    EXPECT_EQ(queue.TakeAll(&taken), c.taken.size()) << c.what;
    EXPECT_EQ(taken, c.taken) << c.what;
    EXPECT_EQ(queue.Size(), 0u) << c.what;
  }
}

TEST(PatchNotificationQueueTest, DropsBeyondTheLimitAndWakesOnlyWhenEmpty) {
  int wakes = 0;
  PatchNotificationQueue queue([&wakes] { ++wakes; });
  // Ranges fill the queue because they never fold; positions of one bar would collapse into a
  // single entry and the limit would not be reached.
  for (size_t i = 0; i < PatchNotificationQueue::kMaxPending; ++i) {
    ASSERT_TRUE(queue.Push(N::Range(0, static_cast<int64_t>(i))));
  }
  EXPECT_EQ(wakes, 1);
  EXPECT_FALSE(queue.Push(N::Status(u"lost", kStatusAlert)));
  EXPECT_FALSE(queue.Push(N::Range(0, 1)));
  std::vector<N> taken;
  EXPECT_EQ(queue.TakeAll(&taken), PatchNotificationQueue::kMaxPending);
  // The last entry is still the last accepted one, so a refused push displaces nothing.
  EXPECT_EQ(taken.back(), N::Range(0, PatchNotificationQueue::kMaxPending - 1));
  EXPECT_TRUE(queue.Push(N::Status(u"kept", kStatusAlert)));
  EXPECT_EQ(wakes, 2);
}

// Two workers post while the receiver drains: each worker's notifications arrive complete and
// in its own order, texts intact.
TEST(PatchNotificationQueueTest, CarriesTextsAcrossThreadsInOrder) {
  constexpr int kPerWorker = 20000;
  PatchNotificationQueue queue;
  std::atomic<int> running{2};
  auto worker = [&](uint32_t colour) {
    for (int i = 0; i < kPerWorker; ++i) {
      while (!queue.Push(N::Status(std::u16string(u"line ") + char16_t(u'0' + i % 10), colour))) {
        std::this_thread::yield();
      }
    }
    --running;
  };
  std::thread a(worker, 1), b(worker, 2);
  std::vector<N> taken;
  // A worker lowers running after its last push, so reading running before Size cannot miss a late
  // entry. The drained entries accumulate in taken across calls.
  while (running > 0 || queue.Size() > 0) {
    queue.WaitAndTakeAll(&taken, std::chrono::milliseconds(5));
  }
  a.join();
  b.join();
  ASSERT_EQ(taken.size(), 2u * kPerWorker);
  // Indexed by wParam, which carries the colour 1 or 2 given to each worker; slot 0 stays unused.
  int next[3] = {0, 0, 0};
  for (const N& n : taken) {
    const int i = next[n.wParam]++;
    ASSERT_EQ(n.text, std::u16string(u"line ") + char16_t(u'0' + i % 10)) << "worker " << n.wParam;
  }
}

TEST(ConsoleHostTest, PumpWritesStatusLinesAndRemembersTheFileRange) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  {
    ConsoleHost host(out);
    EXPECT_EQ(host.FileBarRange(), 100u);
    std::thread worker([&host] {
      host.Post(N::FileStarted(u"Download:data\\\u00e9.dat", 4096));
      host.Post(N::Progress(kFileBar, 0));
      host.Post(N::Range(kFileBar, 0));
      host.Post(N::Progress(kOverallBar, 40));
      host.Post(N::Range(kFileBar, -4096));
    });
    // Joining first makes all five notifications pending, so a single Pump can take them.
    worker.join();
    EXPECT_EQ(host.Pump(std::chrono::milliseconds(100)), 5u);
    EXPECT_EQ(host.FileBarRange(), 4096u);
    EXPECT_EQ(host.Position(kOverallBar), 40);
    EXPECT_EQ(host.Pump(std::chrono::milliseconds(1)), 0u);
    host.EnableButton(PatchButton::kStart, true);
    EXPECT_TRUE(host.ButtonEnabled(PatchButton::kStart));
    EXPECT_FALSE(host.ButtonEnabled(PatchButton::kFileCheck));
  }
  // Closing the stream flushes it and brings text and size up to date; the buffer is then the
  // caller's to free.
  fclose(out);
  EXPECT_EQ(std::string(text, size), "Download:data\\\xc3\xa9.dat\n");
  free(text);
}

}  // namespace
}  // namespace patch
