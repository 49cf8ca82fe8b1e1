#include "shell/worker_pool.hpp"

#include <chrono>
#include <thread>

namespace morvane {

void WorkerPool::spawn(std::function<void()> task) {
  bool start_thread;
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(task));
    start_thread = idle_ < static_cast<int>(queue_.size());
  }
  if (start_thread) {
    std::thread([this] { worker(); }).detach();
  } else {
    cv_.notify_one();
  }
}

void WorkerPool::worker() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (queue_.empty()) {
      ++idle_;
      bool woke = cv_.wait_for(lock, std::chrono::seconds(idle_seconds_), [this] { return !queue_.empty(); });
      --idle_;
      if (!woke) return;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace morvane
