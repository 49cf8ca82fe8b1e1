/*
 * Holds page scripts between the threads that emit events and the drain that runs them, all state
 * under one mutex. push() returns schedule only for the first script queued since the last take(),
 * and take() clears that flag. So a caller told to schedule must see that take() runs: until then,
 * later pushes report only queued or refused.
 */
#include "shell/event_queue.hpp"

#include <algorithm>
#include <cstdio>

namespace morvane {

bool EventQueue::replaceable(const std::string& event) const {
  return std::find(limits_.replaceable.begin(), limits_.replaceable.end(), event) != limits_.replaceable.end();
}

EventQueue::Pushed EventQueue::push(const std::string& event, std::string script) {
  bool first_refusal = false;
  Pushed out;
  {
    std::lock_guard lock(mu_);
    if (replaceable(event)) {
      // The newer state goes to the back, so it still follows whatever was
      // emitted before it.
      auto older = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.event == event; });
      if (older != entries_.end()) {
        bytes_ -= older->script.size();
        entries_.erase(older);
      }
    }
    // The clamp keeps the unsigned subtraction from wrapping. With 4 MiB allowed and 3 MiB
    // waiting, a script longer than 1 MiB is refused.
    if (entries_.size() >= limits_.max_events || script.size() > limits_.max_bytes - std::min(bytes_, limits_.max_bytes)) {
      first_refusal = refused_++ == 0;
      out = Pushed::refused;
    } else {
      bytes_ += script.size();
      entries_.push_back(Entry{event, std::move(script)});
      out = drain_pending_ ? Pushed::queued : Pushed::schedule;
      drain_pending_ = true;
    }
  }
  // Written after the lock is released, so a slow standard error does not hold up other threads;
  // refused_ limits it to one note per take().
  if (first_refusal)
    std::fprintf(stderr, "morvane: the page takes no events for now; dropping \"%s\" and those after it\n",
                 event.c_str());
  return out;
}

std::vector<std::string> EventQueue::take() {
  std::vector<std::string> scripts;
  std::size_t refused = 0;
  {
    std::lock_guard lock(mu_);
    scripts.reserve(entries_.size());
    for (auto& e : entries_) scripts.push_back(std::move(e.script));
    entries_.clear();
    bytes_ = 0;
    drain_pending_ = false;
    std::swap(refused, refused_);
  }
  if (refused > 0) std::fprintf(stderr, "morvane: %zu events to the page were dropped\n", refused);
  return scripts;
}

std::size_t EventQueue::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

std::size_t EventQueue::bytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

}  // namespace morvane
