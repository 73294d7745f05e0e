// Worker threads kept for the life of the process.
#include "platform/worker_threads.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/draw_caches.h"

namespace worker_threads_detail {
struct TTask {
  std::function<void()> Work;
  enum class TStage { Queued, Running, Done } Stage = TStage::Queued;
  TWorkerThreads* Owner = nullptr;
};
}  // namespace worker_threads_detail

using worker_threads_detail::TTask;
using TStage = TTask::TStage;

struct TWorkerThreads::TState {
  std::mutex Lock;
  std::condition_variable WorkReady, WorkDone;
  std::deque<std::shared_ptr<TTask>> Queue;
  int Threads = 0;  // started
  int Idle = 0;     // started and not running a task
  bool CannotStart = false;

  // Takes a task that no worker has begun out of the queue; false when one has (or it is done).
  bool Withdraw(TTask& Task) {
    if (Task.Stage != TStage::Queued) return false;
    Queue.erase(std::find_if(Queue.begin(), Queue.end(), [&](const auto& t) { return t.get() == &Task; }));
    return true;
  }
  void WaitDone(std::unique_lock<std::mutex>& Held, const TTask& Task) {
    WorkDone.wait(Held, [&] { return Task.Stage == TStage::Done; });
  }
};

namespace {
void RunQuietly(const std::function<void()>& Work) {
  try {
    Work();
  } catch (...) {
    // The work reports its own failures; a worker outlives them.
  }
}
}  // namespace

TWorkerThreads& TWorkerThreads::Shared() {
  // Never destroyed: the threads wait for work until the process ends.
  static TWorkerThreads* const shared =
      new TWorkerThreads(std::clamp(int(std::thread::hardware_concurrency()) - 1, 0, 4));
  return *shared;
}

TWorkerThreads::TWorkerThreads(int Limit) : State(std::make_unique<TState>()), Limit(Limit) {}

TWorkerTask TWorkerThreads::Start(std::function<void()> Work) {
  auto task = std::make_shared<TTask>();
  task->Work = std::move(Work);
  task->Owner = this;
  TState& s = *State;
  std::unique_lock held(s.Lock);
  s.Queue.push_back(task);
  // A worker for every task waiting, as far as the limit goes.
  while (s.Idle < int(s.Queue.size()) && s.Threads < Limit && !s.CannotStart) {
    try {
      std::thread([&s] {
        pthread_setname_np(pthread_self(), "kv worker");
        std::unique_lock lock(s.Lock);
        for (;;) {
          s.WorkReady.wait(lock, [&] { return !s.Queue.empty(); });
          std::shared_ptr<TTask> t = std::move(s.Queue.front());
          s.Queue.pop_front();
          t->Stage = TStage::Running;
          --s.Idle;
          lock.unlock();
          RunQuietly(t->Work);
          // What the canvas kept for this thread's drawing (decoded pictures converted or
          // stretched) serves no later task: it goes now rather than staying with the thread.
          TrimDrawCaches();
          TrimDrawCaches();
          lock.lock();
          t->Stage = TStage::Done;
          t->Work = nullptr;
          ++s.Idle;
          s.WorkDone.notify_all();
        }
      }).detach();
      ++s.Threads;
      ++s.Idle;
    } catch (const std::system_error&) {
      // No more threads: the tasks left in the queue run on the threads that wait for them.
      s.CannotStart = true;
    }
  }
  held.unlock();
  s.WorkReady.notify_one();
  return TWorkerTask(std::move(task));
}

void TWorkerThreads::RunShared(int Helpers, const std::function<void()>& Share) {
  std::vector<TWorkerTask> helpers;
  for (int i = 0; i < std::min(Helpers, Limit); ++i) helpers.push_back(Start([&Share] { Share(); }));
  Share();
  TState& s = *State;
  std::unique_lock held(s.Lock);
  for (TWorkerTask& h : helpers) {
    if (s.Withdraw(*h.Task))
      h.Task->Stage = TStage::Done;
    else
      s.WaitDone(held, *h.Task);
  }
}

TWorkerTask::TWorkerTask(TWorkerTask&&) noexcept = default;

TWorkerTask& TWorkerTask::operator=(TWorkerTask&& other) noexcept {
  if (this != &other) {
    Wait();
    Task = std::move(other.Task);
  }
  return *this;
}

TWorkerTask::~TWorkerTask() { Wait(); }

void TWorkerTask::Wait() {
  if (!Task) return;
  TWorkerThreads::TState& s = *Task->Owner->State;
  std::unique_lock held(s.Lock);
  if (s.Withdraw(*Task)) {
    Task->Stage = TStage::Running;
    held.unlock();
    RunQuietly(Task->Work);
    held.lock();
    Task->Stage = TStage::Done;
    Task->Work = nullptr;
  } else {
    s.WaitDone(held, *Task);
  }
  Task.reset();
}
