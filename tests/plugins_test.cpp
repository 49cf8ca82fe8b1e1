/*
 * Checks three plugin areas (opening addresses, showing notifications, restarting the process) by
 * what each leaves behind: a fake opener script and a restarted shell write files, and a sink
 * collects notifications in a vector. Those files come from other processes, so the tests poll for
 * a closing "end" line before comparing whole contents. The opener test changes the environment of
 * the whole test process and so puts it back before it ends. The restart test forks first, since
 * the code it calls ends in a process exit.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "reply_text.hpp"
#include "shell/plugin_parts.hpp"
#include "test_time.hpp"

namespace fs = std::filesystem;
using morvane::Reply;
using test_support::text_of;
using nlohmann::json;
namespace plugin = morvane::plugin;

namespace {

struct TempDir {
  fs::path path;
  // mkdtemp replaces the X characters in place, so it needs a writable buffer; the returned
  // pointer refers to that buffer and is copied into the path before the string goes away.
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "morvane-plugins-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// A file that does not exist yet reads as an empty string, which lets the polling below start
// before the writer has created it.
std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits (bounded) until `p` holds a complete record ending with "end\n".
std::string wait_for_record(const fs::path& p) {
  // The closing line matters because the file exists from the moment the shell opens it and could
  // be read half written. A time-out is not reported here: the caller gets whatever was written,
  // and its comparison shows the partial text.
  morvane::test::wait_until(std::chrono::seconds(5), [&] { return read_file(p).ends_with("end\n"); });
  return read_file(p);
}

const morvane::CommandPermissions& permissions() {
  static const auto p = morvane::build_command_permissions();
  return p;
}

}  // namespace

TEST(OpenerPlugin, OpensOnlyWebMailAndPhoneAddresses) {
  struct Case {
    std::string url;
    bool openable;
  };
  // The slashes are required for web addresses but not for mailto and tel, so "https:example.com"
  // is refused. Upper case in the scheme is accepted. A leading "-" could be taken for an option
  // by the program that receives the address.
  const Case cases[] = {
      {"https://kick.com/kanal", true},
      {"http://127.0.0.1:8080/a?b=c", true},
      {"HTTPS://KICK.COM/", true},
      {"mailto:destek@example.com?subject=Merhaba d%C3%BCnya", true},
      {"tel:+905551112233", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"morvane://localhost/index.html", false},
      {"https:example.com", false},
      {"http\x1a//example.com", false},  // a control character where the ':' belongs
      {"https://example.com/\nsecond-line", false},
      {"https://example.com/\x7f", false},
      {"-https://example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(plugin::url_openable(c.url, permissions()), c.openable) << c.url;
}

TEST(OpenerPlugin, StartsTheOpenerFromPathWithTheAddressAsItsOnlyArgument) {
  TempDir dir;
  const fs::path record = dir.path / "record";
  const fs::path opener = dir.path / "xdg-open";
  {
    // The inner scope closes the stream before the script is used: its text must be flushed, and
    // Linux refuses to execute a file that is still open for writing.
    std::ofstream s(opener);
    // Writes the argument count first, then each argument on its own line, so an address split
    // into pieces would show as a count above 1.
    s << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo end; } > \"$MORVANE_OPENER_RECORD\"\n";
  }
  fs::permissions(opener, fs::perms::owner_all);
  // Copied into a string because a later setenv may invalidate the pointer that getenv returned.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The temporary folder goes first so that its script is found ahead of an installed opener of
  // the same name.
  setenv("PATH", (dir.path.string() + ":" + old_path).c_str(), 1);
  setenv("MORVANE_OPENER_RECORD", record.c_str(), 1);

  const std::string url = "https://kick.com/a;touch${IFS}" + (dir.path / "owned").string() + "&x=$(id)'\"";
  Reply r = plugin::open_url(url, permissions());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(text_of(r), "null");
  EXPECT_EQ(wait_for_record(record), "1\n" + url + "\nend\n");
  // Meaningful only after the wait above, when the opener has finished its record.
  EXPECT_FALSE(fs::exists(dir.path / "owned"));

  // From here on, a record file can only come from one of the later calls.
  fs::remove(record);
  Reply refused = plugin::open_url("file:///etc/passwd", permissions());
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Not allowed to open url file:///etc/passwd");

  Reply missing = plugin::open_url("https://kick.com/", permissions(), "morvane-no-such-opener");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("morvane-no-such-opener"), std::string::npos) << missing.error();

  setenv("PATH", old_path.c_str(), 1);
  unsetenv("MORVANE_OPENER_RECORD");
  // An absence cannot be polled for, so a fixed pause gives a wrongly started opener time to
  // write.
  std::this_thread::sleep_for(morvane::test::scaled(std::chrono::milliseconds(100)));
  EXPECT_FALSE(fs::exists(record));  // the refused address never reached the opener
}

TEST(NotificationPlugin, EscapesTheMarkupCharacters) {
  // Input counts as plain text, so an entity already in it is escaped again: "&amp;" becomes
  // "&amp;amp;". Double quotes stay as they are.
  const std::pair<std::string, std::string> cases[] = {
      {"Sadık izleyici yazdı", "Sadık izleyici yazdı"},
      {"<b>kalın</b>", "&lt;b&gt;kalın&lt;/b&gt;"},
      {"Tom & Jerry", "Tom &amp; Jerry"},
      {"&amp;", "&amp;amp;"},
      {"<a href=\"https://x\">tık</a>", "&lt;a href=\"https://x\"&gt;tık&lt;/a&gt;"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(plugin::escape_notification_text(in), out) << in;
}

TEST(NotificationPlugin, CommandsOfThePage) {
  std::vector<std::pair<std::string, std::string>> shown;
  std::optional<std::string> failure;
  // Captures by reference, so assigning the failure later changes what the same sink returns. It
  // records the call even when it reports a failure.
  plugin::NotificationSink sink = [&](const std::string& t, const std::string& b) {
    shown.emplace_back(t, b);
    return failure;
  };

  EXPECT_EQ(text_of(plugin::notification_command("is_permission_granted", json::object(), sink)), "true");
  EXPECT_EQ(text_of(plugin::notification_command("request_permission", json::object(), sink)), "\"granted\"");

  struct Case {
    std::string command;
    json args;
    std::pair<std::string, std::string> expected;
  };
  const Case cases[] = {
      // The summary is plain text for notification servers; only the body is markup.
      {"notify", {{"options", {{"title", "Chat <patladı>"}, {"body", "x2 & <b>üstü</b>"}}}}, {"Chat <patladı>", "x2 &amp; &lt;b&gt;üstü&lt;/b&gt;"}},
      {"show", {{"options", {{"title", "Yalnız başlık"}}}}, {"Yalnız başlık", ""}},
      {"notify", {{"options", {{"title", 5}, {"body", nullptr}}}}, {"", ""}},
      {"notify", json::object(), {"", ""}},
  };
  for (const auto& c : cases) {
    shown.clear();
    Reply r = plugin::notification_command(c.command, c.args, sink);
    ASSERT_TRUE(r.ok()) << c.args.dump();
    EXPECT_EQ(text_of(r), "null");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], c.expected) << c.args.dump();
  }

  failure = "org.freedesktop.DBus.Error.ServiceUnknown: no notification server";
  Reply failed = plugin::notification_command("notify", {{"options", {{"title", "a"}}}}, sink);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), *failure);

  // The failed call above was recorded too; without clearing, the emptiness check below could not
  // show that "batch" never reached the sink.
  shown.clear();
  Reply other = plugin::notification_command("batch", json::object(), sink);
  EXPECT_FALSE(other.ok());
  EXPECT_TRUE(shown.empty());
}

TEST(ProcessPlugin, ReplacesTheProcessOnlyAfterItsLoopHasEnded) {
  TempDir dir;
  const fs::path log = dir.path / "log";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool quit_asked = false;
    // With "sh -c", the word after the script becomes $0 and the next one $1, so "again" ends up
    // in the printed line and the log path is where it goes.
    plugin::ExecTarget target{"/bin/sh", {"sh", "-c", "echo \"restarted $0\" >> \"$1\"; echo end >> \"$1\"", "again", log.string()}};
    Reply r = plugin::request_restart(target, [&] { quit_asked = true; });
    {
      // Closed before the restart, so this line lands ahead of the shell's. The order in the log
      // shows that the request alone started nothing.
      std::ofstream s(log, std::ios::app);
      s << (r.ok() ? "answered" : "failed") << (quit_asked ? " quit" : " running") << "\n";
    }
    plugin::start_pending_restart();  // what the shell does once its loop has returned
    std::exit(0);  // the process ends normally; the new one has been started
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(wait_for_record(log), "answered quit\nrestarted again\nend\n");
}

TEST(ProcessPlugin, SelfTargetIsThisProgramWithItsArguments) {
  plugin::ExecTarget t = plugin::self_exec_target();
  EXPECT_EQ(t.path, "/proc/self/exe");
  ASSERT_FALSE(t.argv.empty());
  EXPECT_NE(t.argv[0].find("morvane_tests"), std::string::npos) << t.argv[0];
}
