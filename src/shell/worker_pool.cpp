#include "shell/worker_pool.hpp"

#include <condition_variable>
#include <thread>

namespace morvane {

WorkerPool::~WorkerPool() {
  // Only a stopped pool whose workers have all left may go; otherwise wait.
  std::unique_lock lock(mu_);
  stopping_ = true;
  queue_.clear();
  cv_.notify_all();
  gone_.wait(lock, [this] { return threads_ == 0; });
}

bool WorkerPool::spawn(std::function<void()> task) {
  bool start_thread;
  {
    std::unique_lock lock(mu_);
    if (stopping_ || queue_.size() >= limits_.max_queued) {
      // Destroyed outside the lock: what the task holds may do work as it goes.
      lock.unlock();
      task = nullptr;
      return false;
    }
    queue_.push_back(std::move(task));
    start_thread = idle_ < static_cast<int>(queue_.size()) && threads_ < limits_.max_threads;
    if (start_thread) ++threads_;
  }
  if (start_thread) {
    std::thread([this] { worker(); }).detach();
  } else {
    cv_.notify_one();
  }
  return true;
}

int WorkerPool::threads() const {
  std::lock_guard lock(mu_);
  return threads_;
}

bool WorkerPool::stop(std::chrono::milliseconds grace) {
  std::unique_lock lock(mu_);
  stopping_ = true;
  std::deque<std::function<void()>> dropped;
  dropped.swap(queue_);
  cv_.notify_all();
  lock.unlock();
  dropped.clear();
  lock.lock();
  return gone_.wait_for(lock, grace, [this] { return threads_ == 0; });
}

void WorkerPool::worker() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) break;
      ++idle_;
      bool woke = cv_.wait_for(lock, std::chrono::seconds(limits_.idle_seconds),
                               [this] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woke || queue_.empty()) break;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task's failure ends only that task (commands answer their own errors).
    }
    task = nullptr;  // what it held goes before the lock is taken again
    lock.lock();
  }
  --threads_;
  // Notified under the lock, and nothing of the pool is touched afterwards:
  // the waiter may destroy the pool as soon as it holds the lock again. (A
  // notification at thread exit would run after the unlock, on a condition
  // variable the waiter may already have destroyed.)
  gone_.notify_all();
}

}  // namespace morvane
