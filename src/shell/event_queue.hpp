#pragma once
// The events on their way to the page. Workers emit them faster than the main
// loop may run the page's scripts (a local server that reports progress
// without pause, a main loop busy with a large reply), so what waits is
// bounded: by count and by bytes. An event that carries a whole state (a
// progress report) replaces the one of its name still waiting, so a flood of
// them holds one slot; past the bounds a new event is refused, with a note on
// standard error. Events keep the order they were emitted in.
//
// Thread-safe. The queue runs nothing itself: push() says when a drain must
// be scheduled, and the drain (on the main thread) takes what waits.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace morvane {

struct EventQueueLimits {
  std::size_t max_events = 1024;
  std::size_t max_bytes = 4u * 1024 * 1024;
  // Events whose payload is the sender's whole state, so only the newest matters.
  std::vector<std::string> replaceable = {"pull_progress", "download_progress"};
};

class EventQueue {
 public:
  explicit EventQueue(EventQueueLimits limits = {}) : limits_(std::move(limits)) {}
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  enum class Pushed {
    schedule,  // queued, and no drain is pending: schedule one
    queued,    // queued; the pending drain takes it
    refused,   // the queue is full: dropped
  };
  // Queues `script`, the page's code that delivers `event`.
  Pushed push(const std::string& event, std::string script);

  // What waits, oldest first; the next push schedules a drain again.
  std::vector<std::string> take();

  std::size_t size() const;
  std::size_t bytes() const;

 private:
  struct Entry {
    std::string event;
    std::string script;
  };
  bool replaceable(const std::string& event) const;

  EventQueueLimits limits_;
  mutable std::mutex mu_;
  std::deque<Entry> entries_;
  std::size_t bytes_ = 0;
  bool drain_pending_ = false;
  std::size_t refused_ = 0;  // since the last note
};

}  // namespace morvane
