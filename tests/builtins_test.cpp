// The shell's built-in commands against a window that records what it is asked.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/app_config.hpp"
#include "lib/permissions.hpp"
#include "reply_text.hpp"
#include "shell/builtins.hpp"
#include "shell/worker_pool.hpp"
#include "test_time.hpp"

using nlohmann::json;
using test_support::text_of;

namespace {

// Checks the shell's built-in commands by sending them through call_builtin and comparing both the
// reply text and what the window was asked to do. The recording window notes state-changing
// requests as short strings in call order, while its queries give fixed answers and leave no
// trace. Configuration, permissions and plug-ins reach a command through a BuiltinEnv put together
// for the call. Two further tests stand apart from the window: one for the schemes the opener
// permits, one for a worker pool that must outlive a throwing task.
class RecordingWindow final : public morvane::WindowControl {
 public:
  std::vector<std::string> calls;
  void minimize() override { calls.push_back("minimize"); }
  void maximize() override { calls.push_back("maximize"); }
  void unmaximize() override { calls.push_back("unmaximize"); }
  bool is_maximized() override { return false; }
  bool is_minimized() override { return false; }
  bool is_fullscreen() override { return false; }
  void set_fullscreen(bool on) override { calls.push_back(on ? "fullscreen" : "windowed"); }
  bool is_focused() override { return true; }
  bool is_visible() override { return true; }
  void request_user_attention() override { calls.push_back("attention"); }
  void start_dragging() override { calls.push_back("drag"); }
  void close() override { calls.push_back("close"); }
  // Both numbers go into the entry, so a swapped width and height would show: 500 and 600 must
  // give "size 500x600".
  void set_size(int w, int h) override { calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h)); }
  std::pair<int, int> inner_size() override { return {420, 780}; }
  std::pair<int, int> outer_size() override { return {420, 780}; }
  std::pair<int, int> outer_position() override { return {1, 2}; }
  double scale_factor() override { return 1; }
  std::string title() override { return "MORVANE"; }
  std::string theme() override { return "light"; }
};

TEST(Builtins, WindowCommandsCheckTheirArgumentsAndReadTheConfiguration) {
  // Not const, because the end of this test changes two window settings and asks again.
  auto config = morvane::build_app_config();
  const auto permissions = morvane::build_command_permissions();
  // Left empty on purpose: process|restart passes the permission check and then fails for want of
  // a plug-in, which gives it a different error from process|exit.
  const morvane::Plugins plugins;
  struct Case {
    const char* what;
    std::string name;
    json args;
    std::string reply;
    std::vector<std::string> calls;
  };
  // Replies are compact JSON on success and bare error text on refusal, hence "null" for a command
  // without a result and the quoted R"("light")". The width 1e300 is a valid JSON number but fits
  // no int, so it must be refused before any conversion.
  const Case cases[] = {
      {"size", "window|set_size", {{"value", {{"width", 500}, {"height", 600}}}}, "null", {"size 500x600"}},
      {"size without height", "window|set_size", {{"value", {{"width", 500}}}},
       "set_size needs a `value` with width and height", {}},
      {"size without width", "window|set_size", {{"value", {{"height", 500}}}},
       "set_size needs a `value` with width and height", {}},
      {"size as text", "window|set_size", {{"value", {{"width", "5"}, {"height", 5}}}},
       "set_size needs a `value` with width and height", {}},
      {"size out of range", "window|set_size", {{"value", {{"width", 1e300}, {"height", 5}}}},
       "set_size needs a `value` with width and height", {}},
      {"size without value", "window|set_size", json::object(), "set_size needs a `value` with width and height", {}},
      {"fullscreen", "window|set_fullscreen", {{"value", true}}, "null", {"fullscreen"}},
      {"decorations from the configuration", "window|is_decorated", json::object(), "false", {}},
      {"resizable from the configuration", "window|is_resizable", json::object(), "true", {}},
      {"theme from the desktop", "window|theme", json::object(), R"("light")", {}},
      {"version", "app|version", json::object(), R"("1.5.1")", {}},
      {"not granted", "process|exit", json::object(), "process.exit not allowed", {}},
      {"granted, no plug-in", "process|restart", json::object(), "process.restart is not supported on this platform", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window for each case keeps one case's entries out of the next comparison.
    RecordingWindow window;
    const morvane::BuiltinEnv env{config, permissions, window, plugins};
    EXPECT_EQ(text_of(morvane::call_builtin(c.name, c.args, env, {})), c.reply);
    // For a refused size the expected list is empty, which shows that the refusal came before the
    // window was touched.
    EXPECT_EQ(window.calls, c.calls);
  }
  // Another configuration answers otherwise.
  config.window.decorations = true;
  // Both settings are now the opposite of what the table expected, so a reply fixed in the code
  // would fail here: is_decorated goes from false to true, is_resizable from true to false.
  config.window.resizable = false;
  RecordingWindow window;
  const morvane::BuiltinEnv env{config, permissions, window, plugins};
  EXPECT_EQ(text_of(morvane::call_builtin("window|is_decorated", json::object(), env, {})), "true");
  EXPECT_EQ(text_of(morvane::call_builtin("window|is_resizable", json::object(), env, {})), "false");
}

TEST(Permissions, OpenerScopeComparesTheSchemeExactly) {
  const auto p = morvane::build_command_permissions();
  // 0x1a | 0x20 is ':': a case-folding shortcut let this through.
  EXPECT_FALSE(p.opener_url_allowed("http\x1a//example.com"));
  EXPECT_FALSE(p.opener_url_allowed("https\x1a//example.com"));
  // The literal is split because a hex escape takes every hex digit after it; unsplit, the "a" of
  // the address would become part of \x1a.
  EXPECT_FALSE(p.opener_url_allowed("mailto\x1a" "a@b"));
  EXPECT_TRUE(p.opener_url_allowed("HTTPS://example.com"));
  EXPECT_TRUE(p.opener_url_allowed("Tel:+90"));
}

TEST(WorkerPool, AThrowingTaskEndsOnlyItselfAndStopWaitsForTheRest) {
  morvane::WorkerPool pool(1);
  std::mutex m;
  std::condition_variable cv;
  int done = 0;
  // Queued ahead of the counting tasks. An exception leaving a thread's function would end the
  // whole process through std::terminate, so the pool has to catch it for the count to be reached.
  pool.spawn([] { throw std::runtime_error("task failed"); });
  for (int i = 0; i < 3; ++i)
    pool.spawn([&] {
      std::lock_guard l(m);
      ++done;
      cv.notify_all();
    });
  {
    std::unique_lock l(m);
    // The predicate is tested before sleeping, so tasks that finished and notified before this
    // wait began are still counted. The limit only matters when something hangs.
    ASSERT_TRUE(cv.wait_for(l, morvane::test::scaled(std::chrono::seconds(30)), [&] { return done == 3; }));
  }
  EXPECT_TRUE(pool.stop(morvane::test::scaled(std::chrono::seconds(30))));
  pool.spawn([&] { ++done; });  // dropped after stop
  EXPECT_EQ(done, 3);
}

}  // namespace
