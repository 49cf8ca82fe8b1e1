#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/command_table.hpp"
#include "reply_text.hpp"
#include "test_time.hpp"

using morvane::CommandRequest;
using morvane::Reply;
using nlohmann::json;

namespace {

struct Outcome {
  bool taken = false;
  int replies = 0;
  std::optional<Reply> result;
};

// The command table with every handler replaced by a null answer: the
// arguments are read (and refused) as in the program, but no body runs, so no
// connection is opened.
std::vector<morvane::CommandSpec> offline_table() {
  std::vector<morvane::CommandSpec> table(morvane::command_table().begin(), morvane::command_table().end());
  for (auto& spec : table)
    spec.read = [read = spec.read](const json& args) -> morvane::Result<morvane::BoundCall> {
      auto bound = read(args);
      if (!bound) return bound;
      return morvane::BoundCall([](const morvane::CommandContext&) { return morvane::null_reply(); });
    };
  return table;
}

// Runs one call; asynchronous tasks run inline so the reply can be checked at once.
Outcome call(const std::string& name, json args) {
  static const std::vector<morvane::CommandSpec> table = offline_table();
  Outcome out;
  CommandRequest req{name, std::move(args), {}, [&out](const Reply& r) {
                       ++out.replies;
                       out.result = r;
                     }};
  out.taken = morvane::command_dispatcher(table, std::move(req), [](std::function<void()> task) { task(); });
  return out;
}

// Which commands answer in place; the names and keys of the whole surface are
// checked against the page's list in command_surface_test.cpp.
TEST(Dispatcher, SurfaceHasItsSynchronousCommands) {
  auto table = morvane::command_table();
  std::vector<std::string> sync;
  for (const auto& c : table)
    if (c.mode == morvane::CommandMode::Sync) sync.emplace_back(c.name);
  EXPECT_EQ(sync, (std::vector<std::string>{"morvane_oturum_durumu", "morvane_oturum_kaydet", "morvane_cikis",
                                            "morvane_kod_uret", "morvane_eslesme_adresi", "ai_anahtar_kaydet",
                                            "ai_anahtar_var", "install_ollama"}));
}

TEST(Dispatcher, RefusalsAndAbsentOptionals) {
  struct Case {
    const char* what;
    std::string name;
    json args;
    bool taken;
    std::string error_contains;  // empty: the body ran (its own reply, not a refusal)
  };
  const Case cases[] = {
      {"unknown name", "no_such_command", json::object(), false, ""},
      {"wrong case", "Get_User_Info", {{"username", "x"}}, false, ""},
      {"trailing blank", "get_user_info ", {{"username", "x"}}, false, ""},
      {"missing key", "get_user_info", json::object(), true, "missing required key username"},
      {"null required text is ill-typed", "get_user_info", {{"username", nullptr}}, true,
       "invalid args `username` for command `get_user_info`: invalid type: null, expected a string"},
      {"number for text", "morvane_kod_kaydet", {{"kod", 5}}, true, "invalid type: integer `5`, expected a string"},
      {"non-text optional", "morvane_istek", {{"yol", "/api/x"}, {"yontem", true}}, true,
       "invalid args `yontem` for command `morvane_istek`: invalid type: boolean `true`"},
      {"record given as text", "call_ollama", {{"payload", "x"}}, true, "invalid args `payload`"},
      {"missing yol, nothing else checked", "morvane_istek", json::object(), true, "missing required key yol"},
      {"null optionals count as absent", "morvane_istek", {{"yol", "/api/x"}, {"yontem", nullptr}, {"govde", nullptr}}, true, ""},
      {"unknown extra key ignored", "get_user_info", {{"username", "x"}, {"extra", 1}}, true, ""},
      {"empty object for all-optional", "fetch_turkey_trends", json::object(), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = call(c.name, c.args);
    EXPECT_EQ(o.taken, c.taken);
    if (!c.taken) {
      EXPECT_EQ(o.replies, 0);
      continue;
    }
    ASSERT_EQ(o.replies, 1);
    if (c.error_contains.empty()) {
      // The body ran: whatever it answered, it was not an argument refusal.
      if (!o.result->ok()) {
        EXPECT_EQ(o.result->error().find("invalid args"), std::string::npos) << o.result->error();
      }
    } else {
      ASSERT_FALSE(o.result->ok());
      EXPECT_NE(o.result->error().find(c.error_contains), std::string::npos) << o.result->error();
    }
  }
}

TEST(Dispatcher, AsynchronousCommandRepliesOnceFromItsTask) {
  std::vector<std::function<void()>> tasks;
  int replies = 0;
  CommandRequest req{"get_user_info", {{"username", 3}}, {}, [&](const Reply&) { ++replies; }};
  ASSERT_TRUE(morvane::command_dispatcher(std::move(req), [&](std::function<void()> t) { tasks.push_back(std::move(t)); }));
  EXPECT_EQ(replies, 0) << "an asynchronous command must not answer before its task runs";
  ASSERT_EQ(tasks.size(), 1u);
  tasks[0]();
  EXPECT_EQ(replies, 1);
}

TEST(Dispatcher, SynchronousCommandRepliesBeforeReturning) {
  int replies = 0;
  bool spawned = false;
  CommandRequest req{"morvane_eslesme_adresi", json::object(), {}, [&](const Reply&) { ++replies; }};
  ASSERT_TRUE(morvane::command_dispatcher(std::move(req), [&](std::function<void()>) { spawned = true; }));
  EXPECT_EQ(replies, 1);
  EXPECT_FALSE(spawned);
}

// A credential store stuck on an unlock prompt: the call must still be
// answered, within its limit, and never from the calling (window) thread.
std::shared_future<void> g_release;
Reply blocks_until_released() {
  g_release.wait_for(morvane::test::scaled(std::chrono::seconds(60)));
  return nlohmann::ordered_json("late");
}

// Calls dispatched with a thread per task, as the program's pool runs them.
// The lane starts its own workers from a task, so the list of threads may grow
// while the calls run.
class ThreadedCalls {
 public:
  ~ThreadedCalls() { finish(); }
  ::testing::AssertionResult dispatch(const morvane::CommandSpec& spec, std::size_t calls) {
    for (std::size_t i = 0; i < calls; ++i) {
      CommandRequest req{std::string(spec.name), json::object(), {}, [this](const Reply& r) {
                           std::lock_guard lock(mu_);
                           replies_.push_back(test_support::text_of(r));
                         }};
      if (!morvane::command_dispatcher(std::span(&spec, 1), std::move(req), [this](std::function<void()> t) {
            std::lock_guard lock(mu_);
            workers_.emplace_back(std::move(t));
          }))
        return ::testing::AssertionFailure() << "call " << i << " was not taken";
    }
    return ::testing::AssertionSuccess();
  }
  // Waits (10 s at most, scaled) for `n` answers.
  void wait_for_answers(std::size_t n) {
    morvane::test::wait_until(std::chrono::seconds(10), [&] {
      std::lock_guard lock(mu_);
      return replies_.size() >= n;
    });
  }
  // Joins every task's thread, then hands over every answer given, late ones
  // included, and starts afresh.
  std::vector<std::string> finish() {
    for (std::size_t i = 0;; ++i) {
      std::thread t;
      {
        std::lock_guard lock(mu_);
        if (i >= workers_.size()) break;
        t = std::move(workers_[i]);
      }
      t.join();
    }
    std::lock_guard lock(mu_);
    workers_.clear();
    return std::exchange(replies_, {});
  }

 private:
  std::mutex mu_;
  std::vector<std::string> replies_;
  std::vector<std::thread> workers_;
};

TEST(Dispatcher, BlockingSynchronousCommandIsAnsweredByItsTimeLimit) {
  std::promise<void> release;
  g_release = release.get_future().share();
  const morvane::CommandSpec spec = morvane::command<&blocks_until_released>("blocks", morvane::Sync)
                                        .off_main_thread(morvane::test::scaled(std::chrono::milliseconds(50)), [] {
                                          return Reply(morvane::fail("not answered"));
                                        });
  ThreadedCalls calls;
  ASSERT_TRUE(calls.dispatch(spec, 1));
  calls.wait_for_answers(1);
  release.set_value();
  EXPECT_EQ(calls.finish(), (std::vector<std::string>{"not answered"}))
      << "one answer, the time-out's; the late body is dropped";
}

// Many such calls at once: each is answered by its own limit, counted from the
// call, and one whose limit passed before its turn is never run (its answer is
// given already; running it would only queue more work on the stuck store).
std::atomic<int> g_started{0};
Reply counts_and_blocks() {
  ++g_started;
  return blocks_until_released();
}

TEST(Dispatcher, CallsWhoseLimitPassesWhileWaitingAreAnsweredAndNeverRun) {
  std::promise<void> release;
  g_release = release.get_future().share();
  g_started = 0;
  const morvane::CommandSpec spec = morvane::command<&counts_and_blocks>("blocks", morvane::Sync)
                                        .off_main_thread(morvane::test::scaled(std::chrono::milliseconds(50)), [] {
                                          return Reply(morvane::fail("not answered"));
                                        });
  constexpr std::size_t kCalls = 8;
  ThreadedCalls calls;
  ASSERT_TRUE(calls.dispatch(spec, kCalls));
  calls.wait_for_answers(kCalls);
  release.set_value();
  // The lane's workers leave once nothing waits, so this ends.
  EXPECT_EQ(calls.finish(), std::vector<std::string>(kCalls, "not answered"));
  EXPECT_LT(g_started.load(), static_cast<int>(kCalls)) << "calls answered before their turn must not run late";
}

// An asynchronous command that waits in the lane for its first step only (the
// keyring before a request): once it leaves, its slow part holds none of the
// lane's workers, so more such calls than the lane has workers all go on; and
// one whose limit passed during its first step is answered then and stops.
std::shared_future<void> g_first_step;
std::atomic<int> g_went_on{0};
Reply first_step_then_slow_work() {
  g_first_step.wait_for(morvane::test::scaled(std::chrono::seconds(60)));
  if (!morvane::leave_lane()) return morvane::fail("went on after its answer");
  ++g_went_on;
  g_release.wait_for(morvane::test::scaled(std::chrono::seconds(60)));
  return nlohmann::ordered_json("done");
}

TEST(Dispatcher, AsynchronousCommandLeavesTheLaneAfterItsFirstStep) {
  ThreadedCalls calls;
  const auto not_answered = [] { return Reply(morvane::fail("not answered")); };
  g_went_on = 0;

  // First steps that end at once, slow parts that wait: every call goes on.
  std::promise<void> first, release;
  g_first_step = first.get_future().share();
  g_release = release.get_future().share();
  first.set_value();
  constexpr std::size_t kCalls = 6;  // three times the lane's workers
  const morvane::CommandSpec roomy = morvane::command<&first_step_then_slow_work>("steps", morvane::Async)
                                         .bounded_wait_first(morvane::test::scaled(std::chrono::seconds(10)),
                                                             not_answered);
  ASSERT_TRUE(calls.dispatch(roomy, kCalls));
  EXPECT_TRUE(morvane::test::wait_until(std::chrono::seconds(5), [&] { return g_went_on == static_cast<int>(kCalls); }))
      << g_went_on << " of " << kCalls << " calls went on past their first step";
  release.set_value();
  calls.wait_for_answers(kCalls);
  EXPECT_EQ(calls.finish(), std::vector<std::string>(kCalls, R"("done")")) << "one answer each, the body's";

  // First steps that outlast the limit: answered by it, and nothing goes on.
  std::promise<void> stuck;
  g_first_step = stuck.get_future().share();
  g_went_on = 0;
  const morvane::CommandSpec tight = morvane::command<&first_step_then_slow_work>("steps", morvane::Async)
                                         .bounded_wait_first(morvane::test::scaled(std::chrono::milliseconds(50)),
                                                             not_answered);
  ASSERT_TRUE(calls.dispatch(tight, 3));
  calls.wait_for_answers(3);
  stuck.set_value();
  EXPECT_EQ(calls.finish(), std::vector<std::string>(3, "not answered"));
  EXPECT_EQ(g_went_on, 0);
}

TEST(Dispatcher, CredentialStoreCommandsHaveTheirOwnAnswerForAStoreThatDoesNotAnswer) {
  const struct {
    const char* name;
    std::string answer;  // compact JSON of a success, or the error text
    morvane::CommandMode mode = morvane::Sync;
  } cases[] = {
      {"morvane_oturum_durumu", R"({"girisli":false,"kullanici":null})"},
      {"morvane_oturum_kaydet", "Anahtarlık açılamadı: anahtarlık hizmeti 5 saniye içinde yanıt vermedi"},
      {"morvane_cikis", "Anahtarlık açılamadı: anahtarlık hizmeti 5 saniye içinde yanıt vermedi"},
      {"ai_anahtar_kaydet", "Anahtarlık açılamadı: anahtarlık hizmeti 5 saniye içinde yanıt vermedi"},
      {"ai_anahtar_var", "false"},
      // Asynchronous: they wait for the store in the same lane before their request.
      {"morvane_istek", "Anahtarlık açılamadı: anahtarlık hizmeti 5 saniye içinde yanıt vermedi", morvane::Async},
      {"morvane_oturum_yenile", "Anahtarlık açılamadı: anahtarlık hizmeti 5 saniye içinde yanıt vermedi",
       morvane::Async},
      {"call_custom_ai", "Anahtarlık açılamadı: anahtarlık hizmeti 5 saniye içinde yanıt vermedi", morvane::Async},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const morvane::CommandSpec* spec = morvane::find_command(c.name);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->mode, c.mode);
    EXPECT_GT(spec->time_limit.count(), 0);
    ASSERT_TRUE(spec->on_time_out);
    EXPECT_EQ(test_support::text_of(spec->on_time_out()), c.answer);
  }
  // Work that cannot block stays in place.
  EXPECT_EQ(morvane::find_command("morvane_kod_uret")->time_limit.count(), 0);
}

}  // namespace
