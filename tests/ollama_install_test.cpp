/*
 * Runs the installer from download to the exit of the started program, against an HTTP server
 * inside the test. The rig joins a temporary folder, that server and one installer; the served
 * texts are shared with the server's handler, so a test fills them in after the server is up but
 * before it downloads. Installing works only after a successful download by the same installer,
 * and then checks the checksum list, unpacks and starts the program. That program is a shell
 * script that waits for a file named dur, so the test decides when it ends, and its exit status
 * comes back through a callback.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "app/command_table.hpp"
#include "archive_fixture.hpp"
#include "commands/ollama_install.hpp"
#include "local_server.hpp"

namespace fs = std::filesystem;
using morvane::ollama::InstallLimits;
using morvane::ollama::Installer;
using morvane::ollama::InstallSettings;
using test_support::LocalServer;
using test_support::sha256_of;
using test_support::Entry;
using test_support::TempDir;
using test_support::make_archive;
using test_support::noise;
using test_support::read_file;
using test_support::roomy;
using test_support::tree;
using morvane::test::scaled;
using morvane::test::wait_until;

namespace {

// ---- the whole download and installation against a local download host ----

// bin/ollama of the test archives: records how it was started, then waits for
// the test's "dur" file and ends with status 3.
const std::string kServerScript =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    "echo \"$1 $OLLAMA_HOST $(pwd)\" > \"$d/../calisti\"\n"
    "while [ ! -e \"$d/../dur\" ]; do sleep 0.02; done\n"
    "exit 3\n";

std::string good_archive() {
  return make_archive({{"bin", 'd', "", 0755}, {"bin/ollama", 'f', kServerScript, 0755}, {"lib/ollama/x.so", 'f', "elf"}});
}

// What the local download host serves. The handler reads these fields at each request and without
// a lock, so they are set before the download starts. The archive name has to match the end of the
// rig's archive URL, or the download gets a 404.
struct Host {
  std::string archive;
  std::string listing;
  std::string archive_name = "ollama-linux-amd64.tgz";
};

// The handler keeps its own share of the host, so the texts live as long as the server can still
// call it.
LocalServer::StallingHandler download_host(std::shared_ptr<Host> host) {
  return [host](const httplib::Request& req, httplib::Response& res, LocalServer&) {
    if (req.path == "/sha256sum.txt") return res.set_content(host->listing, "text/plain");
    if (req.path == "/download/" + host->archive_name) return res.set_content(host->archive, "application/octet-stream");
    res.status = 404;
    res.set_content("Not Found", "text/plain");
  };
}

// InstallSettings::stall_seconds from a scaled bound in milliseconds.
long whole_seconds(long ms) { return (ms + 999) / 1000; }

// Members are built in the order they are declared, and the constructor depends on it: the
// server's handler takes host, and the installer takes its folder from tmp and its URLs from the
// running server's origin. Moving inst above server would read an origin that doesn't exist yet.
struct Rig {
  TempDir tmp;
  std::shared_ptr<Host> host = std::make_shared<Host>();
  LocalServer server;
  Installer inst;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  // Guards exit_code, and in the test of the two commands also the list of events.
  std::mutex mu;
  std::condition_variable cv;
  // Empty until the started program has ended, which lets a timeout be told from any real exit
  // status.
  std::optional<int> exit_code;

  // Without a handler the rig serves host; a handler of the test's own replaces that entirely, and
  // host is then ignored. https_only is off by default because the local server speaks plain http,
  // which the installer would refuse for the checksum list.
  explicit Rig(LocalServer::StallingHandler h = {}, long stall_seconds = whole_seconds(test_support::answered_ms()),
               bool https_only = false, InstallLimits limits = {})
      : server(h ? h : download_host(host)),
        inst(InstallSettings{.archive_url = server.origin() + "/download/ollama-linux-amd64.tgz",
                             .checksums_url = server.origin() + "/sha256sum.txt",
                             .folder = tmp.path / "ollama",
                             .server_address = "127.0.0.1:11499",
                             .stall_seconds = stall_seconds,
                             .checksums_https_only = https_only,
                             .limits = limits}) {}

  morvane::Result<std::string> download() {
    return inst.download([this](std::uint64_t d, std::uint64_t t) { progress.emplace_back(d, t); });
  }
  // Returns once the program is started, not when it ends. The callback holds a pointer to this
  // rig, so a test that starts the program also waits for its exit before the rig goes away.
  morvane::Result<void> install() {
    return inst.install([this](int code) {
      std::lock_guard lock(mu);
      exit_code = code;
      cv.notify_all();
    });
  }
  // Gives up after the scaled 20 seconds and returns an empty value, so a lost exit fails the
  // comparison instead of hanging the test. The condition is checked before the first wait, so an
  // exit that came earlier is not missed.
  std::optional<int> wait_exit() {
    std::unique_lock lock(mu);
    cv.wait_for(lock, scaled(std::chrono::seconds(20)), [this] { return exit_code.has_value(); });
    return exit_code;
  }
  fs::path folder() const { return tmp.path / "ollama"; }
};

TEST(OllamaInstaller, DownloadVerifyInstallAndStart) {
  Rig rig;
  rig.host->archive = good_archive();
  // The line for another file comes first, so the checksum has to be found by name; taking the
  // first one would refuse the archive.
  rig.host->listing = std::string(64, '0') + "  ./other.tgz\n" + sha256_of(rig.host->archive) + "  ./ollama-linux-amd64.tgz\n";

  auto path = rig.download();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, (rig.folder() / "ollama-linux-amd64.tgz").string());
  EXPECT_EQ(read_file(*path), rig.host->archive);
  ASSERT_FALSE(rig.progress.empty());
  EXPECT_EQ(rig.progress.back().first, rig.host->archive.size());
  struct stat st{};
  ASSERT_EQ(::stat(rig.folder().c_str(), &st), 0);
  // Only the owner may enter the folder that holds the archive until it is installed.
  EXPECT_EQ(st.st_mode & 0777, 0700);

  auto started = rig.install();
  ASSERT_TRUE(started.ok()) << started.error();
  // A second start while the first server runs is refused.
  auto again = rig.install();
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(again.error().starts_with("Kurulum başlatılamadı: ")) << again.error();

  const fs::path inst = rig.folder() / "kurulum";
  // The shell's `>` makes the file empty before `echo` writes its line: wait
  // for the whole line, not for the file.
  std::string started_as;
  // The result of the wait is not looked at: on a timeout started_as holds whatever was read last,
  // and the comparison below fails and shows it.
  wait_until(std::chrono::seconds(20), [&] {
    started_as = fs::exists(inst / "calisti") ? read_file(inst / "calisti") : "";
    return started_as.ends_with('\n');
  });
  // Checks three things at once: the argument serve, the configured address handed over in
  // OLLAMA_HOST, and bin as the working folder.
  EXPECT_EQ(started_as, "serve 127.0.0.1:11499 " + (inst / "bin").string() + "\n");
  // The script looks for dur one folder above its own, which is kurulum; finding it ends the loop
  // and the script exits with 3.
  std::ofstream(inst / "dur") << "";
  EXPECT_EQ(rig.wait_exit(), 3);
  EXPECT_TRUE(fs::exists(rig.folder() / "sunucu.log"));
}

// The program's two table lines work with the installer of the call's state:
// the one that downloaded is the one that installs, and the page hears of the
// download's progress and of the started server's end.
TEST(OllamaInstaller, BothCommandsUseTheInstallerOfTheirState) {
  Rig rig;
  rig.host->archive = good_archive();
  rig.host->listing = sha256_of(rig.host->archive) + "  ollama-linux-amd64.tgz\n";
  std::vector<std::pair<std::string, nlohmann::json>> events;
  morvane::CommandContext ctx;
  auto state = std::make_shared<morvane::CommandState>();
  ctx.state = state;
  state->add(rig.inst);  // a copy, sharing the rig's run
  // The rig's own install callback isn't used here, so this one sets exit_code and wakes
  // wait_exit. The event is stored under the same lock, so whoever sees the exit code also finds
  // the event in the list.
  ctx.emit = [&rig, &events](const std::string& event, const std::string& payload) {
    std::lock_guard lock(rig.mu);
    events.emplace_back(event, nlohmann::json::parse(payload));
    // An event without a code becomes -1, which fails at once against 3 rather than running into
    // the timeout.
    if (event == "ollama_exited") rig.exit_code = events.back().second.value("code", -1);
    rig.cv.notify_all();
  };
  auto run = [&ctx](std::string_view name) { return morvane::find_command(name)->run(nlohmann::json::object(), ctx); };
  auto path = run("download_ollama");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, (rig.folder() / "ollama-linux-amd64.tgz").string());
  auto started = run("install_ollama");
  ASSERT_TRUE(started.ok()) << started.error();
  // It doesn't matter whether the script has reached its loop yet: the loop tests for the file
  // before it sleeps, so a file made early ends it just as well.
  std::ofstream(rig.folder() / "kurulum" / "dur") << "";
  ASSERT_EQ(rig.wait_exit(), 3);
  std::lock_guard lock(rig.mu);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().first, "download_progress");
  // The last event is the exit, so the one before it must be the final progress report, with both
  // numbers at the full size; installing may emit nothing in between.
  EXPECT_EQ(events.end()[-2].second, (nlohmann::json{{"downloaded", rig.host->archive.size()},
                                                     {"total", rig.host->archive.size()}}));
  EXPECT_EQ(events.back(), (std::pair<std::string, nlohmann::json>{
                               "ollama_exited", {{"code", 3}, {"log", (rig.folder() / "sunucu.log").string()}}}));
}

TEST(OllamaInstaller, RefusedInstallations) {
  struct Case {
    const char* what;
    std::string archive;
    // When false, the list carries the checksum of the archive with one more byte: well formed,
    // but of other content.
    bool listed_right;
    std::string error;
    bool https_only = false;
    InstallLimits limits = {};
  };
  // The good entry comes first, so part of the archive may already be unpacked when the second
  // entry is refused; the tree check below wants that part gone too.
  const std::string escaping = make_archive({{"bin/ollama", 'f', kServerScript, 0755}, {"../../kacak", 'f', "x"}});
  InstallLimits small = roomy();
  // Less than the 4000 bytes of big.so in the archive below, while its script of 17 bytes fits.
  small.max_unpacked_bytes = 2000;
  // A program that ends at once, should it be started all the same.
  const std::string oversized =
      make_archive({{"bin/ollama", 'f', "#!/bin/sh\nexit 0\n", 0755}, {"lib/ollama/big.so", 'f', noise(4000)}});
  const Case cases[] = {
      {"checksum mismatch", good_archive(), false, "Kurulum başlatılamadı: SHA-256 sağlama toplamı uyuşmuyor"},
      {"escaping entry", escaping, true, "Kurulum başlatılamadı: arşivde güvensiz yol: ../../kacak"},
      {"not listed at all", good_archive(), true, "Kurulum başlatılamadı: sağlama listesinde ollama-linux-amd64.tgz yok"},
      {"list over plain http", good_archive(), true, "Kurulum başlatılamadı: sağlama listesi https ile alınmalı", true},
      {"unpacked past the cap", oversized, true, "Kurulum başlatılamadı: arşiv açılınca çok büyük: 2000 bayt sınırını aşıyor",
       false, small},
  };
  for (const auto& c : cases) {
    Rig rig({}, whole_seconds(test_support::answered_ms()), c.https_only, c.limits);
    rig.host->archive = c.archive;
    // This case is picked by its description, so rewording that text in the table would turn it
    // into an ordinary, accepted installation.
    const std::string name = std::string(c.what) == "not listed at all" ? "ollama-linux-arm64.tgz" : "ollama-linux-amd64.tgz";
    rig.host->listing = (c.listed_right ? sha256_of(c.archive) : sha256_of(c.archive + "x")) + "  " + name + "\n";
    // The download succeeds in all the cases, since the checksum, the https rule and the unpacking
    // limits are applied only on installing.
    auto path = rig.download();
    ASSERT_TRUE(path.ok()) << c.what << ": " << path.error();
    auto r = rig.install();
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    // The archive stays, but neither a kurulum folder nor a sunucu.log remains.
    EXPECT_EQ(tree(rig.tmp.path), (std::vector<std::string>{"ollama", "ollama/ollama-linux-amd64.tgz"})) << c.what;
  }
}

TEST(OllamaInstaller, FailedDownloadsAreNeverInstalled) {
  struct Case {
    const char* what;
    LocalServer::StallingHandler handler;
    std::string error;
    InstallLimits limits = {};
    // How long the download may move too few bytes: short only where the server stalls or trickles.
    long stall_seconds = whole_seconds(test_support::answered_ms());
  };
  InstallLimits small = roomy();
  // Met by the case without a length: pieces of 4096 bytes pass 10000 with the third, at 12288.
  // The server would end the body properly at 64 KiB, so only the cap can make that download fail.
  small.max_download_bytes = 10000;
  InstallLimits no_room = roomy();
  no_room.disk_reserve_bytes = std::uint64_t{1} << 62;
  const Case cases[] = {
      {"not found",
       [](const httplib::Request&, httplib::Response& res, LocalServer&) {
         res.status = 404;
         res.set_content("Not Found", "text/plain");
       },
       "Dosya bulunamadı: HTTP 404 Not Found"},
      {"the body breaks off",
       [](const httplib::Request&, httplib::Response& res, LocalServer&) {
         res.set_content_provider(1000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
           // The first call sends 400 of the announced 1000 bytes; false on the next one makes the
           // server drop the connection with 600 still owed.
           if (offset > 0) return false;
           sink.write(std::string(400, 'x').data(), 400);
           return true;
         });
       },
       "Veri okuma hatası: "},
      {"the body stalls",
       [](const httplib::Request&, httplib::Response& res, LocalServer& server) {
         // The head arrives, then nothing until the server goes away.
         res.set_content_provider(1000, "application/octet-stream", [&server](size_t, size_t, httplib::DataSink&) {
           server.stalled();
           return false;
         });
       },
       "Veri okuma hatası: Operation too slow", {}, whole_seconds(test_support::partly_stalled_ms())},
      {"the body trickles",
       [](const httplib::Request&, httplib::Response& res, LocalServer&) {
         // Ten bytes a tenth of a second: never still, yet no real download.
         res.set_content_provider(1000, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
           // About 100 bytes a second, so the 1000 bytes would be complete after some ten seconds;
           // the stall bound must end the transfer before that although data keeps arriving.
           std::this_thread::sleep_for(std::chrono::milliseconds(100));
           return sink.write("0123456789", 10);
         });
       },
       "Veri okuma hatası: Operation too slow", {}, whole_seconds(test_support::partly_stalled_ms())},
      {"announced larger than the cap",
       [](const httplib::Request&, httplib::Response& res, LocalServer& server) {
         // 5 GB announced, a little sent, then held: the length alone ends it.
         res.set_content_provider(std::size_t{5} << 30, "application/octet-stream",
                                  [&server](size_t offset, size_t, httplib::DataSink& sink) {
                                    if (offset > 0) {
                                      server.stalled();
                                      return false;
                                    }
                                    return sink.write(std::string(4096, 'x').data(), 4096);
                                  });
       },
       "Arşiv çok büyük: 4 GB sınırını aşıyor"},
      {"no length, growing past the cap",
       [](const httplib::Request&, httplib::Response& res, LocalServer&) {
         res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
           if (offset >= 64 * 1024) {
             sink.done();
             return true;
           }
           return sink.write(std::string(4096, 'x').data(), 4096);
         });
       },
       "Arşiv çok büyük: 10000 bayt sınırını aşıyor", small},
      {"less free space than the announced length and the reserve", test_support::answer(200, "0123456789", "application/octet-stream"),
       "Diskte yeterli yer yok: ", no_room},
  };
  for (const auto& c : cases) {
    Rig rig(c.handler, c.stall_seconds, false, c.limits);
    auto path = rig.download();
    ASSERT_FALSE(path.ok()) << c.what;
    // Only the start is compared, since some messages go on with the transfer library's own text
    // or with figures of the disk.
    EXPECT_TRUE(path.error().starts_with(c.error)) << c.what << ": " << path.error();
    EXPECT_EQ(tree(rig.tmp.path), std::vector<std::string>{"ollama"}) << c.what << ": no partial file stays";
    // A failed download must not count as one: installing is refused just as if nothing had been
    // fetched.
    auto r = rig.install();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Kurulum dosyası bulunamadı — önce indir") << c.what;
  }
}

// The file has the right name and good content, but this installer didn't download it, so its mere
// presence in the folder must not be enough.
TEST(OllamaInstaller, InstallWithoutADownloadOfThisRunIsRefusedEvenWhenTheFileExists) {
  Rig rig;
  fs::create_directories(rig.folder());
  std::ofstream(rig.folder() / "ollama-linux-amd64.tgz") << good_archive();
  auto r = rig.install();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Kurulum dosyası bulunamadı — önce indir");
}

TEST(OllamaInstaller, ASecondDownloadWhileOneRunsIsRefused) {
  // Declared before the rig, so it outlives the server, whose handler reads it through a
  // reference.
  std::atomic<bool> release{false};
  Rig rig(
      [&release](const httplib::Request&, httplib::Response& res, LocalServer&) {
        res.set_content_provider(10, "application/octet-stream", [&release](size_t, size_t, httplib::DataSink& sink) {
          // Holds the first download open until the test lets go; the bound of a minute keeps a
          // broken test from blocking forever.
          wait_until(std::chrono::seconds(60), [&release] { return release.load(); });
          sink.write("0123456789", 10);
          return true;
        });
      });
  std::optional<morvane::Result<std::string>> first;
  std::thread t([&] { first = rig.download(); });
  // A request at the server proves that the first download is under way. Without this wait the
  // second call could come first and be the one accepted.
  wait_until(std::chrono::seconds(10), [&rig] { return !rig.server.seen().empty(); });
  auto second = rig.download();
  // Released and joined ahead of the assertions: a failing ASSERT leaves the test at once, and
  // destroying a std::thread that is still joinable ends the whole program. The join also makes it
  // sound to read first from here on.
  release = true;
  t.join();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "İndirme isteği başarısız: indirme ya da kurulum zaten sürüyor");
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->ok()) << "the first download goes on undisturbed";
  int archive_requests = 0;
  for (const auto& s : rig.server.seen()) archive_requests += s.target == "/download/ollama-linux-amd64.tgz";
  EXPECT_EQ(archive_requests, 1) << "the refused download sent no request";
}

}  // namespace
