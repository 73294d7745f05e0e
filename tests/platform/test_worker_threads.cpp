// The kept worker threads: work shared out runs on the caller and on workers, the same threads
// serve one call after another, nothing waits for a worker that has not begun, and a worker keeps
// no drawing stores from one task to the next.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/canvas.h"
#include "platform/draw_caches.h"
#include "platform/worker_threads.h"

namespace {
using namespace std::chrono_literals;

// Shared work whose items each wait (up to a few seconds) until a second thread has joined, so a
// call that hands out its work does take a worker; records every thread that ran an item.
struct TSpreadWork {
  int Items = 0;
  std::atomic<int> Next{0}, Done{0};
  std::mutex Lock;
  std::condition_variable Joined;
  std::set<pid_t> Threads;  // kernel thread ids: a new thread never has an old one's
  explicit TSpreadWork(int Items) : Items(Items) {}
  void operator()() {
    for (int i; (i = Next++) < Items;) {
      std::unique_lock held(Lock);
      Threads.insert(gettid());
      Joined.notify_all();
      Joined.wait_for(held, 5s, [&] { return Threads.size() >= 2; });
      ++Done;
    }
  }
};

int ThreadsOfProcess() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.is_directory() ? 1 : 0;
  return n;
}

TEST(WorkerThreads, SharedWorkRunsOnKeptThreadsBesideTheCaller) {
  TWorkerThreads& workers = TWorkerThreads::Shared();
  if (workers.Count() == 0) GTEST_SKIP() << "one core: no workers";
  std::set<pid_t> seen;
  const int threadsBefore = ThreadsOfProcess();
  for (int round = 0; round < 20; ++round) {
    TSpreadWork work(8);
    workers.RunShared(3, [&] { work(); });
    // Every item ran, and not on the caller alone.
    EXPECT_EQ(work.Done.load(), 8);
    work.Threads.erase(gettid());
    EXPECT_GE(work.Threads.size(), 1u);
    seen.insert(work.Threads.begin(), work.Threads.end());
  }
  // The same few threads served every round: none was made for a round and ended with it.
  EXPECT_LE(seen.size(), size_t(workers.Count()));
  EXPECT_LE(ThreadsOfProcess(), threadsBefore + workers.Count());
}

TEST(WorkerThreads, TaskNoWorkerBeganRunsOnTheWaitingThread) {
  TWorkerThreads& workers = TWorkerThreads::Shared();
  // Every worker busy until released.
  std::mutex lock;
  std::condition_variable cv;
  bool release = false;
  int busy = 0;
  std::vector<TWorkerTask> blockers;
  for (int i = 0; i < workers.Count(); ++i)
    blockers.push_back(workers.Start([&] {
      std::unique_lock held(lock);
      ++busy;
      cv.notify_all();
      cv.wait(held, [&] { return release; });
    }));
  {
    std::unique_lock held(lock);
    ASSERT_TRUE(cv.wait_for(held, 10s, [&] { return busy == workers.Count(); }));
  }
  // Queued behind them: Wait runs it here rather than waiting for a worker.
  std::thread::id ranOn;
  TWorkerTask queued = workers.Start([&] { ranOn = std::this_thread::get_id(); });
  queued.Wait();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // Shared work with every worker busy: the caller does all of it and returns without them.
  TSpreadWork alone(5);
  const auto start = std::chrono::steady_clock::now();
  workers.RunShared(3, [&] {
    // Items here do not wait for a second thread.
    for (int i; (i = alone.Next++) < alone.Items;) ++alone.Done;
  });
  EXPECT_EQ(alone.Done.load(), 5);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  {
    std::lock_guard held(lock);
    release = true;
  }
  cv.notify_all();
  for (TWorkerTask& b : blockers) b.Wait();
}

TEST(WorkerThreads, TaskEndsBeforeItsHandleAndAThrowingTaskLeavesTheWorkers) {
  TWorkerThreads& workers = TWorkerThreads::Shared();
  std::atomic<bool> finished{false};
  {
    TWorkerTask slow = workers.Start([&] {
      std::this_thread::sleep_for(50ms);
      finished = true;
    });
  }
  EXPECT_TRUE(finished.load());
  for (int i = 0; i < 2 * workers.Count() + 2; ++i) workers.Start([] { throw std::runtime_error("failed"); }).Wait();
  // The workers still take work.
  if (workers.Count() == 0) return;
  TSpreadWork work(4);
  workers.RunShared(1, [&] { work(); });
  EXPECT_EQ(work.Done.load(), 4);
  EXPECT_EQ(work.Threads.size(), 2u);
}

// A picture in another pixel format is kept converted by the canvas of the thread that drew it.
TEST(WorkerThreads, WorkerKeepsNoDrawingStoresBetweenTasks) {
  TWorkerThreads& workers = TWorkerThreads::Shared();
  if (workers.Count() == 0) GTEST_SKIP() << "one core: no workers";
  QImage picture(64, 48, QImage::Format_Indexed8);
  picture.setColorCount(256);
  for (int i = 0; i < 256; ++i) picture.setColor(i, qRgb(i, 255 - i, (i * 7) & 255));
  picture.fill(7);
  auto draw = [&] {
    QImage target(64, 48, QImage::Format_RGB32);
    TCanvas c(&target);
    c.StretchBltImage(TRect(0, 0, 64, 48), picture, TRect(0, 0, 64, 48), cmSrcCopy);
    return DrawCacheSizes().Total();
  };
  // The caller's own stores are its own business: drawing there keeps the picture.
  EXPECT_GT(draw(), 0u);
  TrimDrawCaches();
  TrimDrawCaches();
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex lock;
  std::vector<size_t> atStart, afterDraw;
  for (int round = 0; round < 3; ++round) {
    TSpreadWork spread(2 * workers.Count());
    workers.RunShared(workers.Count(), [&] {
      if (std::this_thread::get_id() != caller) {
        const size_t before = DrawCacheSizes().Total();
        const size_t after = draw();
        std::lock_guard held(lock);
        atStart.push_back(before);
        afterDraw.push_back(after);
      }
      spread();
    });
  }
  // Drawing kept the converted picture on each worker; no worker met any of it in a later task.
  ASSERT_GE(atStart.size(), 3u);
  for (size_t kept : afterDraw) EXPECT_GT(kept, 0u);
  for (size_t before : atStart) EXPECT_EQ(before, 0u);
}
}  // namespace
