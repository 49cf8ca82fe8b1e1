// Credential-store tests. Those that need a Secret Service run only with
// MORVANE_KEYRING_TESTS=1 (CI runs them inside a D-Bus session with an
// unlocked gnome-keyring); they touch the real "morvane"/"oturum" entry.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "commands/ai_commands.hpp"
#include "morvane/commands.hpp"
#include "os/credentials.hpp"
#include "program_command.hpp"
#include "reply_text.hpp"
#include "shell/worker_pool.hpp"
#include "test_time.hpp"

extern char** environ;

namespace cred = morvane::credentials;
namespace acc = morvane::account;
using nlohmann::json;

using test_support::run_command;
using test_support::text_of;

namespace {

bool keyring_tests_enabled() {
  const char* v = std::getenv("MORVANE_KEYRING_TESTS");
  return v && std::string(v) == "1";
}

#define REQUIRE_KEYRING()                                                                                  \
  if (!keyring_tests_enabled())                                                                            \
  GTEST_SKIP() << "needs a Secret Service: set MORVANE_KEYRING_TESTS=1 inside a D-Bus session with an unlocked " \
                  "keyring"

cred::Entry open_or_fail(const std::string& service, const std::string& user) {
  auto opened = cred::open(service, user);
  if (!opened) ADD_FAILURE() << "open: " << opened.error();
  return opened ? *opened : cred::Entry{service, user};
}

// What `secret-tool lookup` prints for the entry (no trailing newline is added for text values).
std::optional<std::string> secret_tool_lookup(const std::string& service, const std::string& user) {
  const std::string cmd = "secret-tool lookup service '" + service + "' user '" + user + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  std::array<char, 256> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int rc = pclose(p);
  if (rc != 0) return std::nullopt;
  return out;
}

TEST(CredentialStore, ReadWriteDelete) {
  REQUIRE_KEYRING();
  const cred::Entry a = open_or_fail("morvane-test", "a");
  const cred::Entry b = open_or_fail("morvane-test", "b");
  (void)cred::remove(a);
  (void)cred::remove(b);

  EXPECT_EQ(*cred::read(a), std::nullopt);
  EXPECT_EQ(*cred::remove(a), false);

  const std::string value = "  değer \t\n{\"x\":1} ";  // read back exactly, blanks and all
  ASSERT_TRUE(cred::write(a, value).ok());
  ASSERT_TRUE(cred::write(b, "other").ok());
  auto got = cred::read(a);
  ASSERT_TRUE(got.ok() && got->has_value());
  EXPECT_EQ(**got, value);
  EXPECT_EQ(secret_tool_lookup("morvane-test", "a"), value) << "readable by the desktop's own tools";

  ASSERT_TRUE(cred::write(a, "second").ok());
  EXPECT_EQ(*cred::read(a), "second") << "writing replaces";
  EXPECT_EQ(*cred::read(b), "other") << "entries are told apart by user";

  EXPECT_EQ(*cred::remove(a), true);
  EXPECT_EQ(*cred::read(a), std::nullopt);
  EXPECT_EQ(*cred::read(b), "other");
  EXPECT_EQ(*cred::remove(b), true);
}

TEST(CredentialStore, WriteReplacesAnItemStoredByAnotherTool) {
  REQUIRE_KEYRING();
  const cred::Entry e = open_or_fail("morvane-test", "seeded");
  (void)cred::remove(e);
  // secret-tool stores under its own schema name; our write must not add a
  // second item beside it, or later lookups may still return the old value.
  ASSERT_EQ(std::system("printf eski | secret-tool store --label=seed service morvane-test user seeded"), 0);
  ASSERT_TRUE(cred::write(e, "yeni").ok());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(*cred::read(e), "yeni");
    EXPECT_EQ(secret_tool_lookup("morvane-test", "seeded"), "yeni");
  }
  EXPECT_EQ(*cred::remove(e), true);
  EXPECT_EQ(*cred::read(e), std::nullopt) << "no older item left behind";
}

TEST(CredentialStore, SessionCommandsOnTheKeyring) {
  REQUIRE_KEYRING();
  const acc::Env env = acc::default_env();
  ASSERT_TRUE(acc::cikis(env).ok());
  EXPECT_EQ(text_of(acc::oturum_durumu(env)), R"({"girisli":false,"kullanici":null})");

  const std::string token = "eyJ1IjoiYXlzZSJ9.imza";  // {"u":"ayse"}
  const auto saved = run_command("morvane_oturum_kaydet", {{"oturum", token}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(text_of(saved), R"({"girisli":true,"kullanici":"ayse"})");
  EXPECT_EQ(secret_tool_lookup("morvane", "oturum"), token);
  EXPECT_EQ(text_of(run_command("morvane_oturum_durumu")), R"({"girisli":true,"kullanici":"ayse"})");

  EXPECT_EQ(text_of(run_command("morvane_cikis")), "null");
  EXPECT_EQ(text_of(run_command("morvane_cikis")), "null");
  EXPECT_EQ(text_of(acc::oturum_durumu(env)), R"({"girisli":false,"kullanici":null})");
  EXPECT_EQ(run_command("morvane_istek", {{"yol", "/api/panel/x"}}).error(), "Giriş yapılmamış");
}

// The session as the next check sees it, after another program (`secret-tool`)
// changed the entry: every check opens the entry afresh. The steps follow each
// other within milliseconds, from the start of a wall-clock second: storing
// again with the same attributes replaces the item's secret in place, within
// the same second as the check before it, so neither the item nor its
// one-second modification time tells the two values apart.
TEST(CredentialStore, SessionChangedByAnotherProgramIsSeenOnTheNextCheck) {
  REQUIRE_KEYRING();
  ASSERT_TRUE(acc::cikis(acc::default_env()).ok());
  const std::string store = "secret-tool store --label='morvane oturum' service morvane user oturum";
  const std::string clear = "secret-tool clear service morvane user oturum";
  const struct Step {
    const char* what;
    std::string command;
    const char* status;
  } steps[] = {
      {"stored", "printf eyJ1IjoiYXlzZSJ9.imza | " + store, R"({"girisli":true,"kullanici":"ayse"})"},
      {"replaced in place", "printf eyJ1IjoibWVobWV0In0.imza | " + store, R"({"girisli":true,"kullanici":"mehmet"})"},
      {"removed and stored anew", clear + " && printf eyJ1IjoiemV5bmVwIn0.imza | " + store,
       R"({"girisli":true,"kullanici":"zeynep"})"},
      {"removed", clear, R"({"girisli":false,"kullanici":null})"},
  };
  const auto now = std::chrono::system_clock::now();
  std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now));
  // Our own check first, so that a value kept from it would show below.
  EXPECT_EQ(text_of(run_command("morvane_oturum_durumu")), R"({"girisli":false,"kullanici":null})");
  for (const Step& step : steps) {
    ASSERT_EQ(std::system(step.command.c_str()), 0) << step.what;
    EXPECT_EQ(text_of(run_command("morvane_oturum_durumu")), step.status) << step.what;
  }
}

// The process's anonymous memory (RssAnon), in bytes.
long anonymous_memory() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "RssAnon:", 8) == 0) kib = std::atol(line + 8);
  std::fclose(f);
  return kib < 0 ? -1 : kib * 1024;
}

// Every account request and session check reads the session from the keyring
// afresh; a read must keep nothing behind (once about 1.3 KB each, which an
// evening's polling turns into tens of MiB). Not for the sanitizer build,
// whose allocator keeps freed memory in quarantine.
TEST(CredentialStore, SessionChecksKeepNoMemoryPerRead) {
  REQUIRE_KEYRING();
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "memory growth is not measurable under AddressSanitizer";
#endif
  const std::string token = "eyJ1IjoiYXlzZSJ9.imza";  // {"u":"ayse"}: read in full by every check
  ASSERT_TRUE(run_command("morvane_oturum_kaydet", {{"oturum", token}}).ok());
  const std::string logged_in = R"({"girisli":true,"kullanici":"ayse"})";
  const auto check = [&] { return text_of(run_command("morvane_oturum_durumu")) == logged_in; };
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(check());  // the connection, its session and the allocator's pools
  const long before = anonymous_memory();
  ASSERT_GT(before, 0);
  constexpr int kChecks = 10000;
  int wrong = 0;
  for (int i = 0; i < kChecks; ++i) wrong += check() ? 0 : 1;
  const long grown = anonymous_memory() - before;
  EXPECT_EQ(wrong, 0);
  EXPECT_LT(grown, 4L << 20) << kChecks << " checks grew the anonymous memory by " << grown / 1024 << " KiB ("
                             << grown / kChecks << " bytes a check)";
  std::fprintf(stderr, "%d checks: %+ld KiB anonymous memory (%ld bytes a check)\n", kChecks, grown / 1024,
               grown / kChecks);
  EXPECT_TRUE(run_command("morvane_cikis").ok());
}

// Without a Secret Service nothing falls back to a file: every call fails with the service's text.
// Runs in a fresh process, pointed at a D-Bus address where nothing listens.
TEST(CredentialStore, NoSecretServiceMeansFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/morvane-test-bus", 1);
        auto opened = cred::open("morvane-test", "x");
        if (opened.ok() || opened.error().empty()) std::_Exit(2);
        const std::string* err = &opened.error();
        const acc::Env env = acc::default_env();
        const auto saved = acc::oturum_kaydet(env, "eyJ1IjoiYXlzZSJ9.imza");
        if (saved.ok() || saved.error() != "Anahtarlık açılamadı: " + *err) std::_Exit(3);
        if (text_of(acc::oturum_durumu(env)) != R"({"girisli":false,"kullanici":null})") std::_Exit(4);
        if (acc::cikis(env).error() != "Anahtarlık açılamadı: " + *err) std::_Exit(5);
        std::fprintf(stderr, "refused: %s\n", err->c_str());
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "refused: .+");
}

// ---- a Secret Service that takes every call and answers none ----------------

using Clock = std::chrono::steady_clock;

// The next line `fd` gives by `deadline`; nothing at its end or at the deadline.
std::optional<std::string> next_line(int fd, std::string& pending, Clock::time_point deadline) {
  for (;;) {
    if (const auto nl = pending.find('\n'); nl != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    pending.append(buf, static_cast<size_t>(n));
  }
}

// Starts a session bus of its own with that Secret Service; its address, or
// nothing. The bus lives until this process ends: its end of a pipe then
// closes, and the shell waiting on the pipe stops the service, which ends the bus.
std::optional<std::string> silent_secret_service() {
  int to_bus[2], from_bus[2];
  if (pipe2(to_bus, O_CLOEXEC) != 0 || pipe2(from_bus, O_CLOEXEC) != 0) return std::nullopt;
  const std::string script = std::string(MORVANE_SOURCE_DIR) + "/e2e/lib/unanswering-dbus-name.py";
  const char* shell = "echo \"$DBUS_SESSION_BUS_ADDRESS\"; /usr/bin/python3 \"$0\" org.freedesktop.secrets </dev/null & "
                      "read -r _; kill $!";
  const char* argv[] = {"dbus-run-session", "--", "sh", "-c", shell, script.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_bus[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_bus[1], 1);
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, "dbus-run-session", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(to_bus[0]);
  close(from_bus[1]);
  if (spawned != 0) return std::nullopt;
  const auto deadline = Clock::now() + morvane::test::scaled(std::chrono::seconds(10));
  std::string pending;
  const auto address = next_line(from_bus[0], pending, deadline);
  if (!address || address->empty() || next_line(from_bus[0], pending, deadline) != "owned") return std::nullopt;
  return address;
}

std::size_t thread_count() {
  std::size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// What went wrong, or nothing: the asynchronous commands that read the
// keyring, called many at once against the silent service.
std::string many_calls_to_a_silent_keyring() {
  const auto address = silent_secret_service();
  if (!address) return "no bus with a silent Secret Service came up";
  setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
  const std::string silent = "anahtarlık hizmeti 5 saniye içinde yanıt vermedi";
  const std::string unopened = "Anahtarlık açılamadı: " + silent;
  // The keyring's bound, with room for a busy machine.
  const auto limit = morvane::test::scaled(std::chrono::milliseconds(5000 + 2000));
  const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  std::ostringstream problems;

  // The first access also brings up the bus connection.
  auto start = Clock::now();
  const auto opened = cred::open("morvane-test", "x");
  if (opened.ok() || opened.error() != silent || Clock::now() - start > limit)
    return "open: " + (opened ? std::string("opened") : opened.error()) + " after " +
           std::to_string(ms(Clock::now() - start)) + " ms";
  const std::size_t threads_before = thread_count();

  // Saving and logging out also wait for each other (one session writer at a
  // time): that wait is the keyring's as well.
  const std::function<morvane::Reply()> commands[] = {
      [] { return run_command("morvane_istek", {{"yol", "/api/panel/x"}}); },
      [] { return run_command("morvane_oturum_yenile"); },
      [] {
        return run_command("call_custom_ai",
                           {{"req", {{"endpoint", "https://ai.invalid/v1/chat/completions"}, {"payload", json::object()}}}});
      },
      [] { return run_command("morvane_oturum_kaydet", {{"oturum", "eyJ1IjoiYXlzZSJ9.imza"}}); },
      [] { return run_command("morvane_cikis"); },
  };
  constexpr std::size_t kCallers = 30;  // more than can wait for the keyring at once
  std::vector<std::string> outcomes(kCallers);
  std::vector<Clock::duration> waited(kCallers);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < kCallers; ++i)
    callers.emplace_back([&, i] {
      const auto t0 = Clock::now();
      const std::string text = text_of(commands[i % std::size(commands)]());
      waited[i] = Clock::now() - t0;
      outcomes[i] = waited[i] > limit ? text + " after " + std::to_string(ms(waited[i])) + " ms" : text;
    });
  for (auto& c : callers) c.join();
  for (std::size_t i = 0; i < kCallers; ++i)
    if (outcomes[i] != unopened) problems << "caller " << i << ": " << outcomes[i] << "\n";
  // Run in place, outside the dispatcher's lane (as a worker that has left it
  // to save what its request brought): only a few of them may wait on the
  // keyring at once, each holding its thread; the others are answered at once.
  const auto at_once = morvane::test::scaled(std::chrono::milliseconds(1000));
  if (const auto waiting = std::count_if(waited.begin(), waited.end(), [&](auto w) { return w > at_once; }); waiting > 2)
    problems << waiting << " callers waited on the keyring at once, each holding its thread\n";
  // Calls the service never answered must not each keep a thread.
  if (const std::size_t after = thread_count(); after > threads_before)
    problems << after - threads_before << " threads more than before the calls\n";
  return problems.str();
}

// With a Secret Service that never answers (a keyring waiting on its unlock
// prompt looks the same), the commands that use the keyring answer within its
// bound with the keyring's failure, and many such calls leave no thread behind.
// Runs in a fresh process, on a bus of its own.
TEST(CredentialStore, SilentServiceAnswersWithinTheBoundWithoutAThreadPerCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string problems = many_calls_to_a_silent_keyring();
        std::fprintf(stderr, "%s\n", problems.empty() ? "bounded" : problems.c_str());
        std::_Exit(problems.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "bounded");
}

// What went wrong, or nothing: the commands that use the keyring called by the
// page many at once, as the window runs them (through the program's
// dispatcher, on a worker pool of the window's limits), against the silent
// service, and after them commands that do not use the keyring.
std::string page_calls_to_a_silent_keyring() {
  const auto address = silent_secret_service();
  if (!address) return "no bus with a silent Secret Service came up";
  setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
  const std::string unopened = "Anahtarlık açılamadı: anahtarlık hizmeti 5 saniye içinde yanıt vermedi";
  struct Command {
    const char* name;
    json args;
    std::string reply;  // each one's own answer for a keyring that has not answered
  };
  const Command commands[] = {
      {"morvane_oturum_kaydet", {{"oturum", "eyJ1IjoiYXlzZSJ9.imza"}}, unopened},
      {"morvane_cikis", json::object(), unopened},
      {"ai_anahtar_kaydet", {{"anahtar", "k"}, {"endpoint", "https://ai.invalid/v1"}}, unopened},
      {"morvane_oturum_durumu", json::object(), R"({"girisli":false,"kullanici":null})"},
      {"ai_anahtar_var", json::object(), "false"},
      // Those that read the keyring before a request of their own.
      {"morvane_istek", {{"yol", "/api/panel/x"}}, unopened},
      {"morvane_oturum_yenile", json::object(), unopened},
      {"call_custom_ai", {{"req", {{"endpoint", "https://ai.invalid/v1/chat/completions"}, {"payload", json::object()}}}},
       unopened},
  };
  // Commands that never touch the keyring: nothing of theirs may wait on it.
  const Command others[] = {
      {"check_ollama_status", json::object(), ""},
      {"get_user_info", {{"username", "ayse"}}, ""},
  };
  // Every caller's bound (the keyring's wait counted from its call), with room for a busy machine.
  const auto limit = morvane::test::scaled(std::chrono::milliseconds(5000 + 2000));
  const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };

  // Of each command; more than can wait for the keyring, or for a worker, at once.
  constexpr std::size_t kEach = 100;
  const std::size_t kCallers = kEach * std::size(commands);
  // A command's answer that needs no keyring, with room for a busy machine.
  const auto other_limit = morvane::test::scaled(std::chrono::milliseconds(1000));
  struct Answers {
    std::mutex mu;
    std::condition_variable changed;
    std::vector<std::optional<std::string>> texts;
    std::vector<Clock::duration> waited;
    std::size_t count = 0;
    std::vector<std::optional<Clock::duration>> others_waited;
    std::size_t others_count = 0;
  };
  auto answers = std::make_shared<Answers>();
  answers->texts.resize(kCallers);
  answers->waited.resize(kCallers);
  answers->others_waited.resize(std::size(others));
  morvane::WorkerPool pool;
  const morvane::TaskSpawner spawn = [&pool](std::function<void()> task) { pool.spawn(std::move(task)); };
  const auto call = [&](std::string name, json args, std::function<void(const morvane::Reply&)> reply) {
    morvane::CommandRequest request{std::move(name), std::move(args), {}, std::move(reply)};
    return morvane::command_dispatcher(std::move(request), spawn);
  };
  for (std::size_t i = 0; i < kCallers; ++i) {
    const Command& c = commands[i % std::size(commands)];
    const auto t0 = Clock::now();
    call(c.name, c.args, [answers, i, t0](const morvane::Reply& r) {
      std::lock_guard lock(answers->mu);
      answers->texts[i] = text_of(r);
      answers->waited[i] = Clock::now() - t0;
      ++answers->count;
      answers->changed.notify_all();
    });
  }
  for (std::size_t i = 0; i < std::size(others); ++i) {
    const auto t0 = Clock::now();
    call(others[i].name, others[i].args, [answers, i, t0](const morvane::Reply&) {
      std::lock_guard lock(answers->mu);
      answers->others_waited[i] = Clock::now() - t0;
      ++answers->others_count;
      answers->changed.notify_all();
    });
  }

  std::ostringstream problems;
  {
    std::unique_lock lock(answers->mu);
    // Long enough for the unbounded waits to show as what they are, not as missing answers.
    answers->changed.wait_for(lock, morvane::test::scaled(std::chrono::seconds(90)), [&] {
      return answers->count == kCallers && answers->others_count == std::size(others);
    });
    for (std::size_t i = 0; i < kCallers; ++i) {
      const Command& c = commands[i % std::size(commands)];
      if (!answers->texts[i]) problems << "caller " << i << " (" << c.name << "): no answer\n";
      else if (*answers->texts[i] != c.reply || answers->waited[i] > limit)
        problems << "caller " << i << " (" << c.name << "): " << *answers->texts[i] << " after "
                 << ms(answers->waited[i]) << " ms\n";
    }
    // However many wait on the keyring, a command that does not use it finds a worker.
    for (std::size_t i = 0; i < std::size(others); ++i) {
      if (!answers->others_waited[i]) problems << others[i].name << ": no answer\n";
      else if (*answers->others_waited[i] > other_limit)
        problems << others[i].name << " answered after " << ms(*answers->others_waited[i])
                 << " ms, behind the keyring's callers\n";
    }
  }
  pool.stop(morvane::test::scaled(std::chrono::seconds(30)));
  return problems.str();
}

// The page calling the commands that use the keyring many at once: every call
// is answered within the keyring's bound counted from the call (time queued
// included), and commands that do not use the keyring do not wait behind them.
TEST(CredentialStore, SilentServiceHoldsNoPageCallPastTheBoundNorOtherCommands) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string problems = page_calls_to_a_silent_keyring();
        std::fprintf(stderr, "%s\n", problems.empty() ? "bounded" : problems.c_str());
        std::_Exit(problems.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "bounded");
}

}  // namespace
