// A few worker threads made once and kept until the process ends, for work that a caller hands
// out and waits for: decoding the files of a document side by side, writing its backup while the
// page is made. A thread made for each piece of work costs its start (a stack, a kernel task) and,
// for its allocations, a heap arena whose pages fault in anew; kept threads pay that once.
//
// Nothing waits for a worker that has not begun: a caller that reaches the end of its own share or
// asks for a task's end takes back what no worker has picked up (running it itself where that is
// the task), so work never waits behind other work in the queue.
#pragma once

#include <functional>
#include <memory>

namespace worker_threads_detail {
struct TTask;
}

// One piece of work handed to the workers (TWorkerThreads::Start). Its end is waited for by Wait
// or by the destructor: no task outlives the handle that started it.
class TWorkerTask {
public:
  TWorkerTask() = default;
  TWorkerTask(TWorkerTask&&) noexcept;
  TWorkerTask& operator=(TWorkerTask&&) noexcept;
  TWorkerTask(const TWorkerTask&) = delete;
  TWorkerTask& operator=(const TWorkerTask&) = delete;
  ~TWorkerTask();
  // Returns when the work has run: on a worker, or here on the calling thread when no worker had
  // begun it yet.
  void Wait();

private:
  friend class TWorkerThreads;
  explicit TWorkerTask(std::shared_ptr<worker_threads_detail::TTask> Task) : Task(std::move(Task)) {}
  std::shared_ptr<worker_threads_detail::TTask> Task;
};

class TWorkerThreads {
public:
  // The process's workers: four at most, one fewer than the machine's cores (none on one core).
  // Made at the first call; the threads start as they are first needed.
  static TWorkerThreads& Shared();

  // Runs Work on a worker; a Work that throws ends the task (the exception is dropped: work
  // handed out reports its own failures).
  TWorkerTask Start(std::function<void()> Work);

  // Runs Share on the calling thread and on up to Helpers workers at the same time, and returns
  // when every copy that began has returned; copies that no worker had begun when the caller's own
  // returned are not run. Share takes its items from state the copies share (an atomic counter)
  // until none are left, and must not throw.
  void RunShared(int Helpers, const std::function<void()>& Share);

  int Count() const { return Limit; }

  TWorkerThreads(const TWorkerThreads&) = delete;
  TWorkerThreads& operator=(const TWorkerThreads&) = delete;

private:
  explicit TWorkerThreads(int Limit);
  ~TWorkerThreads() = delete;  // kept until the process ends
  friend class TWorkerTask;
  struct TState;
  std::unique_ptr<TState> State;
  int Limit;
};
