/*
 * Drives the queue with pushes and takes and checks the outcome of a push, the scripts a take
 * hands over in order, and that both counts are back at zero after it. The first test plays short
 * lists of steps against tiny bounds, with a fresh queue for each list. The second keeps the
 * default limits and pushes a million states with no take in between.
 */
#include "shell/event_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using morvane::EventQueue;
using morvane::EventQueueLimits;
using Pushed = EventQueue::Pushed;

namespace {

// Each step pushes (event, script) and expects an outcome, or takes ("" event)
// and expects the scripts delivered.
struct Step {
  std::string event;
  std::string script;
  // Compared for a push alone; a take step leaves the default, which is not read.
  Pushed pushed = Pushed::queued;
  std::vector<std::string> taken = {};
};
Step push(std::string event, std::string script, Pushed p) { return {std::move(event), std::move(script), p}; }
Step take(std::vector<std::string> scripts) { return {"", "", Pushed::queued, std::move(scripts)}; }

TEST(EventQueue, OrderBoundsAndReplacedStates) {
  EventQueueLimits small;
  // Small enough to reach a bound within a few pushes. The bytes counted are the script's, without
  // the event name: with "12345" waiting, "123456" would make 11 and is refused, while a second
  // "12345" makes exactly 10 and is queued.
  small.max_events = 3;
  small.max_bytes = 10;
  small.replaceable = {"progress"};
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // The first push accepted into an empty queue answers schedule, and later ones answer queued
  // until a take. A replacement answers queued too, because the drain already asked for will
  // deliver it. A refused push leaves what waits unchanged.
  const Case cases[] = {
      {"events keep their order; one drain is scheduled until it has run",
       {push("a", "1", Pushed::schedule), push("b", "2", Pushed::queued), push("a", "3", Pushed::queued),
        take({"1", "2", "3"}), push("b", "4", Pushed::schedule), take({"4"}), take({})}},
      {"a newer state replaces the waiting one and goes behind what came before it",
       {push("progress", "p1", Pushed::schedule), push("x", "x", Pushed::queued),
        push("progress", "p2", Pushed::queued), push("progress", "p3", Pushed::queued), take({"x", "p3"})}},
      {"past the count the new event is refused, a state included, until the page has taken them",
       {push("x", "1", Pushed::schedule), push("y", "2", Pushed::queued), push("z", "3", Pushed::queued),
        push("w", "4", Pushed::refused), push("progress", "p", Pushed::refused), take({"1", "2", "3"}),
        push("w", "5", Pushed::schedule), take({"5"})}},
      {"a full queue still takes a state that replaces one waiting",
       {push("progress", "p1", Pushed::schedule), push("x", "1", Pushed::queued), push("y", "2", Pushed::queued),
        push("progress", "p2", Pushed::queued), take({"1", "2", "p2"})}},
      {"past the bytes the new event is refused",
       {push("x", "12345", Pushed::schedule), push("y", "123456", Pushed::refused), push("y", "12345", Pushed::queued),
        push("z", "1", Pushed::refused), take({"12345", "12345"})}},
      {"an event larger than the whole bound never waits", {push("x", "12345678901", Pushed::refused), take({})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EventQueue q(small);
    for (const auto& s : c.steps) {
      // The empty name is the mark of a take, so a case cannot push an event without a name.
      if (s.event.empty()) {
        EXPECT_EQ(q.take(), s.taken);
        EXPECT_EQ(q.size(), 0u);
        EXPECT_EQ(q.bytes(), 0u);
      } else {
        EXPECT_EQ(q.push(s.event, s.script), s.pushed) << s.event << " " << s.script;
      }
    }
  }
}

// A server that reports progress without pause, while the main loop does not
// drain: what waits stays one state, the newest, behind the other events.
TEST(EventQueue, AFloodOfStatesHoldsOneSlot) {
  EventQueue q;
  EXPECT_EQ(q.push("ollama_exited", "first"), Pushed::schedule);
  // Each push after the first replaces the waiting state, so the one left is i = 999,999.
  for (int i = 0; i < 1'000'000; ++i) q.push("pull_progress", "p" + std::to_string(i));
  q.push("download_progress", "d");
  EXPECT_EQ(q.size(), 3u);
  EXPECT_EQ(q.take(), (std::vector<std::string>{"first", "p999999", "d"}));
}

}  // namespace
