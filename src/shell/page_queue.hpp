#pragma once
// What goes to the app's page: the answers to its calls and the events the
// back end emits, in one queue, so they reach the page in the order they were
// handed over (an event emitted before a call's answer arrives before it).
// Each script the engine runs is a trip to the web process and back, and
// workers hand things over faster than the main loop may run them (a local
// server that reports progress without pause, a loop of calls, a main loop
// busy with a large reply): so one drain on the main thread takes whatever
// waits by then, and join_scripts makes few scripts of it.
//
// Answers are never refused: every call gets its one answer, and the calls in
// flight are bounded where they are taken. Events are bounded, by count and by
// the bytes of their payloads. How an event waits is its rule:
// - folded: a newer event folds into one of its name still waiting (a
//   progress report that carries the whole state replaces it; the updater's
//   chunk lengths are summed, never dropped), and the folded one goes to the
//   back, so it still follows whatever was emitted before it. A fold takes no
//   new place, so it comes before the bounds.
// - kept: never refused, past the bounds too. These are what the page waits
//   for (the local AI server's exit ends the set-up's wait) or adds up (the
//   updater's download: its size, its chunks, its end); each is one of a few
//   per task, or folds into the one waiting.
// Any other event past the bounds is refused, with a note on standard error.
//
// Thread-safe. The queue runs nothing itself: a push says when a drain must be
// scheduled, and the drain (on the main thread) takes what waits.
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct EventRule {
  bool kept = false;
  // The payload of the waiting `older` with `newer` folded in, or nothing when
  // the two stay apart. Empty: events of the name never fold.
  std::function<std::optional<std::string>(const std::string& older, const std::string& newer)> fold;
};

using EventRules = std::map<std::string, EventRule, std::less<>>;

// The rules of the program's own events; an event without one is ordinary.
EventRules program_event_rules();

struct PageQueueLimits {
  std::size_t max_events = 1024;
  std::size_t max_bytes = 4u * 1024 * 1024;  // of the waiting events' payloads
  EventRules rules = program_event_rules();
};

class PageQueue {
 public:
  explicit PageQueue(PageQueueLimits limits = {}) : limits_(std::move(limits)) {}
  PageQueue(const PageQueue&) = delete;
  PageQueue& operator=(const PageQueue&) = delete;

  enum class Pushed {
    schedule,  // queued, and no drain is pending: schedule one
    queued,    // queued; the pending drain takes it
    refused,   // an ordinary event past the bounds: dropped
  };
  // The page's code that answers a call.
  Pushed answer(std::string script);
  // Event `name` with its payload, a JSON text.
  Pushed event(const std::string& name, std::string payload);

  // The scripts of what waits, oldest first; the next push schedules a drain again.
  std::vector<std::string> take();

  // The events waiting, and the bytes of their payloads.
  std::size_t events() const;
  std::size_t bytes() const;

 private:
  struct Entry {
    bool is_event;
    std::string name;
    std::string text;  // an answer's script, an event's payload
  };
  Pushed queued_locked();

  PageQueueLimits limits_;
  mutable std::mutex mu_;
  std::deque<Entry> entries_;
  std::size_t events_ = 0;
  std::size_t bytes_ = 0;
  bool drain_pending_ = false;
  std::size_t refused_ = 0;  // since the last note
};

// The page's code that hands event `name` and its JSON `payload` to its listeners.
std::string event_script(std::string_view name, std::string_view payload);

// One script the engine runs at most this long (unless one script alone is longer).
inline constexpr std::size_t kJoinedScriptBytes = 1u << 20;

// Joins scripts, in their order, into as few as fit `max_bytes` each. In a
// joined script each one runs in a try block of its own, so one that throws
// does not stop those after it; a script that stands alone is left as it is.
std::vector<std::string> join_scripts(std::vector<std::string> scripts, std::size_t max_bytes = kJoinedScriptBytes);

}  // namespace morvane
