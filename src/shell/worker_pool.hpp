#pragma once
// Runs asynchronous commands. Any number may run at once (a long poll must not
// hold up a short request), so threads are added when none is idle and leave
// after a while without work.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace morvane {

class WorkerPool {
 public:
  explicit WorkerPool(int idle_seconds = 30) : idle_seconds_(idle_seconds) {}
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Waits for the workers (see stop()); a pool must be stopped before it goes.
  ~WorkerPool();

  // Queues `task`; an exception it throws ends only that task. After stop(),
  // tasks are dropped.
  void spawn(std::function<void()> task);

  // Takes no new tasks, drops those not started and lets idle workers leave;
  // waits up to `grace` for running tasks to finish. True when every worker
  // has left (nothing of the pool runs any more).
  bool stop(std::chrono::milliseconds grace);

 private:
  void worker();
  std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable gone_;
  std::deque<std::function<void()>> queue_;
  int idle_ = 0;
  int threads_ = 0;
  bool stopping_ = false;
  int idle_seconds_;
};

}  // namespace morvane
