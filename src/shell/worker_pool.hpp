#pragma once
// Runs asynchronous commands. Any number may run at once (a long poll must not
// hold up a short request), so threads are added when none is idle and leave
// after a while without work.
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
  // Threads are detached: a task that is still running when the process ends is simply cut off.
  void spawn(std::function<void()> task);

 private:
  void worker();
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  int idle_ = 0;
  int idle_seconds_;
};

}  // namespace morvane
