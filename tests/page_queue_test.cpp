/*
 * Tests the queue that holds scripts for the page between two drains, along with the folding of
 * download events and the joining of drained scripts. The queue's return value tells the caller
 * whether to schedule a drain, and one take() then hands over all that waits and empties it. A
 * rule in the limits can fold an event into a waiting one of the same name, which takes no new
 * place. Queue behaviour is largely written as tables of steps that run() plays in order on one
 * queue; the last two tests call fold_download_events and join_scripts directly.
 */
#include "shell/page_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/updater.hpp"

using morvane::event_script;
using morvane::join_scripts;
using morvane::PageQueue;
using morvane::PageQueueLimits;
using Pushed = PageQueue::Pushed;

namespace {

// Each step pushes an event (name, payload) or an answer (name "=", its
// script) and expects an outcome, or takes (name "") and expects the scripts
// delivered.
struct Step {
  // The empty string and "=" pick the kind of step, so no case can use them as the name of an
  // event.
  std::string name;
  std::string text;
  Pushed pushed = Pushed::queued;
  // Compared only when the step is a take; pushes and answers leave it empty.
  std::vector<std::string> taken = {};
};
Step push(std::string name, std::string payload, Pushed p) { return {std::move(name), std::move(payload), p}; }
Step answer(std::string script, Pushed p) { return {"=", std::move(script), p}; }
Step take(std::vector<std::string> scripts) { return {"", "", Pushed::queued, std::move(scripts)}; }
// What the page is handed for event `name`.
std::string ev(const std::string& name, const std::string& payload) { return event_script(name, payload); }

struct Case {
  const char* what;
  std::vector<Step> steps;
};

void run(const PageQueueLimits& limits, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new queue for each case, so an outcome depends only on the steps before it in the same
    // case.
    PageQueue q(limits);
    for (const auto& s : c.steps) {
      if (s.name.empty()) {
        // Both counters must be back at zero after a take, or later pushes would be measured
        // against room that is already free again.
        EXPECT_EQ(q.take(), s.taken);
        EXPECT_EQ(q.events(), 0u);
        EXPECT_EQ(q.bytes(), 0u);
      } else if (s.name == "=") {
        EXPECT_EQ(q.answer(s.text), s.pushed) << "answer " << s.text;
      } else {
        EXPECT_EQ(q.event(s.name, s.text), s.pushed) << s.name << " " << s.text;
      }
    }
  }
}

TEST(PageQueue, OrderBoundsAndReplacedStates) {
  PageQueueLimits small;
  small.max_events = 3;
  // Only payload bytes count, not names: "12345" twice makes 10 and fits, while 5 + 6 = 11 is
  // refused.
  small.max_bytes = 10;
  // The function gets the waiting payload and the newer one, and returning the newer replaces the
  // state. Such a rule does not lift the bounds: a first "progress" is refused when three events
  // already wait.
  small.rules = {{"progress", {false, [](const std::string&, const std::string& newer) { return newer; }}}};
  // `schedule` comes back for the first item accepted into an empty queue, event or answer alike,
  // and the caller must then arrange one drain. Later items return `queued` because that drain
  // will take them too. A refused push leaves what waits as it was.
  run(small,
      {
          {"events and answers keep their order; one drain is scheduled until it has run",
           {push("a", "1", Pushed::schedule), answer("A1", Pushed::queued), push("b", "2", Pushed::queued),
            push("a", "3", Pushed::queued), take({ev("a", "1"), "A1", ev("b", "2"), ev("a", "3")}),
            answer("A2", Pushed::schedule), push("b", "4", Pushed::queued), take({"A2", ev("b", "4")}), take({})}},
          {"a newer state replaces the waiting one and goes behind what came before it",
           {push("progress", "p1", Pushed::schedule), push("x", "x", Pushed::queued), answer("A", Pushed::queued),
            push("progress", "p2", Pushed::queued), push("progress", "p3", Pushed::queued),
            take({ev("x", "x"), "A", ev("progress", "p3")})}},
          {"past the count a new event is refused, a state included, until the page has taken them; "
           "answers are never refused",
           {push("x", "1", Pushed::schedule), push("y", "2", Pushed::queued), push("z", "3", Pushed::queued),
            push("w", "4", Pushed::refused), push("progress", "p", Pushed::refused), answer("A", Pushed::queued),
            take({ev("x", "1"), ev("y", "2"), ev("z", "3"), "A"}), push("w", "5", Pushed::schedule),
            take({ev("w", "5")})}},
          {"a full queue still takes a state that replaces one waiting",
           {push("progress", "p1", Pushed::schedule), push("x", "1", Pushed::queued), push("y", "2", Pushed::queued),
            push("progress", "p2", Pushed::queued), take({ev("x", "1"), ev("y", "2"), ev("progress", "p2")})}},
          {"past the bytes a new event is refused; answers weigh nothing there",
           {push("x", "12345", Pushed::schedule), answer("a long answer of many bytes", Pushed::queued),
            push("y", "123456", Pushed::refused), push("y", "12345", Pushed::queued), push("z", "1", Pushed::refused),
            take({ev("x", "12345"), "a long answer of many bytes", ev("y", "12345")})}},
          {"an event larger than the whole bound never waits", {push("x", "12345678901", Pushed::refused), take({})}},
      });
}

// A server that reports progress without pause, while the main loop does not
// drain: what waits stays one state, the newest, behind the other events.
TEST(PageQueue, AFloodOfStatesHoldsOneSlot) {
  // The default limits must bring a rule for pull_progress; without one, the states below would
  // pile up until they were refused and the oldest would be delivered.
  PageQueue q;
  EXPECT_EQ(q.event("ollama_exited", "{}"), Pushed::schedule);
  for (int i = 0; i < 1'000'000; ++i) q.event("pull_progress", std::to_string(i));
  q.event("download_progress", "{}");
  EXPECT_EQ(q.events(), 3u);
  // The state left is the last one pushed, 999999. It stands between the two other events because
  // one was pushed before the flood and the other after it.
  EXPECT_EQ(q.take(), (std::vector<std::string>{ev("ollama_exited", "{}"), ev("pull_progress", "999999"),
                                                ev("download_progress", "{}")}));
}

// With the queue held full of ordinary events, what the page waits for or
// adds up still reaches it: the local AI server's exit, and the updater's
// download whole, its chunks summed.
TEST(PageQueue, HeldFullItStillTakesWhatThePageWaitsForOrAddsUp) {
  namespace up = morvane::updater;
  const std::string dl = up::kDownloadEvent;
  // The expected payloads are built by the same function as the pushed ones, so the comparison
  // does not depend on how the JSON is laid out.
  const auto started = [](std::int64_t rid, std::uint64_t length) {
    return up::download_event(rid, "Started", {{"contentLength", length}});
  };
  const auto chunk = [](std::int64_t rid, std::uint64_t length) {
    return up::download_event(rid, "Progress", {{"chunkLength", length}});
  };
  const std::string finished = up::download_event(1, "Finished", nlohmann::ordered_json::object());
  const std::string exited = R"({"code":1,"log":"/tmp/ollama.log"})";

  PageQueueLimits full;  // the program's own rules
  full.max_events = 2;
  // Takes both places; the refused third push proves that the queue is full before a case's own
  // steps begin.
  const std::vector<Step> fill = {push("chat", "1", Pushed::schedule), push("chat", "2", Pushed::queued),
                                  push("chat", "3", Pushed::refused)};
  const auto held_full = [&](std::vector<Step> then) {
    std::vector<Step> steps = fill;
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
  };
  const std::vector<std::string> filled = {ev("chat", "1"), ev("chat", "2")};
  // Events accepted beyond the bound go behind what was already waiting, so the two chats come
  // first.
  const auto after_fill = [&](std::vector<std::string> then) {
    std::vector<std::string> all = filled;
    all.insert(all.end(), then.begin(), then.end());
    return all;
  };
  // In the second case 100 + 250 + 7 gives one chunk of 357, and the chunk of 5 pushed after the
  // take starts afresh. With two downloads, the chunk of 30 has to find its partner although a
  // chunk of the other one waits too: 10 + 30 = 40 and 20 + 40 = 60. In the last case the fold
  // leaves the count at 2, so the second chat is still refused.
  run(full,
      {
          {"the local AI server's exit ends the set-up's wait: never refused",
           held_full({push("ollama_exited", exited, Pushed::queued), push("chat", "4", Pushed::refused),
                      take(after_fill({ev("ollama_exited", exited)}))})},
          {"a download's chunks are summed, not dropped, and its start and end kept",
           held_full({push(dl, started(1, 1000), Pushed::queued), push(dl, chunk(1, 100), Pushed::queued),
                      push("chat", "4", Pushed::refused), push(dl, chunk(1, 250), Pushed::queued),
                      push(dl, chunk(1, 7), Pushed::queued), push(dl, finished, Pushed::queued),
                      take(after_fill({ev(dl, started(1, 1000)), ev(dl, chunk(1, 357)), ev(dl, finished)})),
                      push(dl, chunk(1, 5), Pushed::schedule), take({ev(dl, chunk(1, 5))})})},
          {"two downloads' chunks stay apart",
           held_full({push(dl, chunk(1, 10), Pushed::queued), push(dl, chunk(2, 20), Pushed::queued),
                      push(dl, chunk(1, 30), Pushed::queued), push(dl, chunk(2, 40), Pushed::queued),
                      take(after_fill({ev(dl, chunk(1, 40)), ev(dl, chunk(2, 60))}))})},
          {"progress of the local AI set-up is folded first: it takes no new place",
           {push("download_progress", "{\"downloaded\":1}", Pushed::schedule), push("chat", "1", Pushed::queued),
            push("download_progress", "{\"downloaded\":2}", Pushed::queued), push("chat", "2", Pushed::refused),
            take({ev("chat", "1"), ev("download_progress", "{\"downloaded\":2}")})}},
      });

  // A download that reports chunk after chunk while the page takes nothing:
  // one waiting report, every byte counted.
  PageQueue q(full);
  q.event("chat", "1");
  q.event("chat", "2");
  std::uint64_t sum = 0;
  // The chunks add up to 100,000 * 100,001 / 2 = 5,000,050,000, which is more than 32 bits hold,
  // so the sum also shows that the folded length is kept in 64 bits.
  for (std::uint64_t i = 1; i <= 100'000; ++i) {
    ASSERT_NE(q.event(dl, chunk(7, i)), Pushed::refused);
    sum += i;
  }
  // Two chats and one report: the report waits beyond the bound of 2, and further chunks take no
  // more places.
  EXPECT_EQ(q.events(), 3u);
  EXPECT_EQ(q.take(), after_fill({ev(dl, chunk(7, sum))}));
}

TEST(PageQueue, DownloadEventsFoldOnlyTwoChunksOfOneDownload) {
  namespace up = morvane::updater;
  const auto chunk = [](std::int64_t rid, std::uint64_t length) {
    return up::download_event(rid, "Progress", {{"chunkLength", length}});
  };
  struct Case {
    std::string older, newer;
    // nullopt means the two cannot be folded and must both be kept.
    std::optional<std::string> folded;
  };
  // Besides a different download or a start or end event, a sum that does not fit stops the fold:
  // UINT64_MAX + 1 would wrap to 0 and lose the bytes. A payload with a wrong type, a negative
  // length or no JSON at all gives nullopt too, rather than an exception.
  const Case cases[] = {
      {chunk(3, 1), chunk(3, 2), chunk(3, 3)},
      {chunk(3, 1), chunk(4, 2), std::nullopt},
      {up::download_event(3, "Started", {{"contentLength", 9}}), chunk(3, 2), std::nullopt},
      {chunk(3, 1), up::download_event(3, "Finished", nlohmann::ordered_json::object()), std::nullopt},
      {chunk(3, UINT64_MAX), chunk(3, 1), std::nullopt},
      {R"({"rid":3,"event":7,"data":{"chunkLength":1}})", chunk(3, 2), std::nullopt},
      {R"({"rid":3,"event":"Progress","data":{"chunkLength":-1}})", chunk(3, 2), std::nullopt},
      {"not json", chunk(3, 2), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(up::fold_download_events(c.older, c.newer), c.folded) << c.older << " + " << c.newer;
}

// What waits is handed to the page in few scripts: in order, each at most the
// bound (unless one script alone is longer), every script of a joined one in a
// try block of its own.
TEST(PageQueue, ScriptsAreJoinedInOrderSplitAtTheBoundEachGuarded) {
  // The try block keeps an exception in one script from stopping those behind it. The line feed
  // before the closing brace matters when a script ends in a // comment, which would otherwise
  // swallow the brace.
  const auto guarded = [](const std::vector<std::string>& scripts) {
    std::string out;
    for (const auto& s : scripts) out += "try{" + s + "\n}catch(e){console.error(e)}\n";
    return out;
  };
  const std::string a(10, 'a'), b(20, 'b'), c(30, 'c'), big(200, 'x');
  // Comes to 33 bytes, so a and b joined take 2 * 33 + 30 = 96.
  const std::size_t one = guarded({a}).size() - a.size();  // a guard's own length
  struct Case {
    const char* what;
    std::vector<std::string> scripts;
    std::size_t max;
    std::vector<std::string> pieces;
  };
  // A script left alone in its piece gets no guard, as c shows once a and b have filled the bound.
  // The long script also splits its neighbours: a cannot be joined with b across it, or the order
  // would change. Behind it, b and c take 66 + 50 bytes, exactly the bound.
  const Case cases[] = {
      {"nothing waits", {}, 100, {}},
      {"one script is run as it is", {a}, 100, {a}},
      {"all that fit go in one", {a, b, c}, 1000, {guarded({a, b, c})}},
      {"exactly the bound still fits", {a, b}, 2 * one + 30, {guarded({a, b})}},
      {"one byte over the bound splits, in order", {a, b, c}, 2 * one + 30, {guarded({a, b}), c}},
      {"a script longer than the bound goes alone, unchanged", {a, big, b, c}, 2 * one + 50,
       {a, big, guarded({b, c})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto pieces = join_scripts(c.scripts, c.max);
    EXPECT_EQ(pieces, c.pieces);
    for (const auto& p : pieces) {
      // None of the scripts here starts with "try{" itself, so this picks out the joined pieces. A
      // script run alone may be longer than the bound.
      if (p.find("try{") == 0) {
        EXPECT_LE(p.size(), c.max);
      }
    }
  }
  // The page's own bound: 1 MiB.
  const std::vector<std::string> many(3000, std::string(1000, 'q'));
  const auto pieces = join_scripts(many);
  // Each guarded script takes 1033 bytes, so at most 1015 fit into 1,048,576, and 3000 need three
  // pieces.
  ASSERT_EQ(pieces.size(), 3u);
  for (const auto& p : pieces) EXPECT_LE(p.size(), morvane::kJoinedScriptBytes);
  // Put together again, the pieces must give the whole text, so no script was lost, doubled or
  // moved at a split.
  EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], guarded(many));
}

}  // namespace
