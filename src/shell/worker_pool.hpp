#pragma once
// Runs asynchronous commands. Many may run at once (a long poll must not hold
// up a short request), so threads are added when none is idle, up to a bound,
// and leave after a while without work. Past the bound tasks wait in a queue
// of bounded length; past that they are refused.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace morvane {

struct WorkerPoolLimits {
  int idle_seconds = 30;
  // The page keeps a handful of requests running at once (a long poll, an AI
  // call, a download, widget requests); more threads than this only means
  // something outside stopped answering.
  int max_threads = 32;
  std::size_t max_queued = 512;
};

class WorkerPool {
 public:
  explicit WorkerPool(WorkerPoolLimits limits = {}) : limits_(limits) {}
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Waits for the workers (see stop()); a pool must be stopped before it goes.
  ~WorkerPool();

  // Queues `task`; an exception it throws ends only that task. False (and
  // `task` destroyed unrun) when the queue is full or the pool stopped.
  bool spawn(std::function<void()> task);

  // Takes no new tasks, drops those not started and lets idle workers leave;
  // waits up to `grace` for running tasks to finish. True when every worker
  // has left (nothing of the pool runs any more).
  bool stop(std::chrono::milliseconds grace);

  int threads() const;

 private:
  void worker();
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable gone_;
  std::deque<std::function<void()>> queue_;
  int idle_ = 0;
  int threads_ = 0;
  bool stopping_ = false;
  WorkerPoolLimits limits_;
};

}  // namespace morvane
