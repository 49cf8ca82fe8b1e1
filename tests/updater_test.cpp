// Self-update: the private download and the atomic install, and the
// plug-in's commands against an update server on loopback https.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "local_server.hpp"
#include "reply_text.hpp"
#include "shell/updater.hpp"
#include "updater_support.hpp"

using namespace updater_test;

namespace {

// A certificate for loopback https, made once per test process by the script
// that makes the end-to-end run's, and trusted through MORVANE_TEST_CA.
const test_support::Tls& loopback_tls() {
  static TempDir dir;
  static const test_support::Tls tls = [] {
    const std::string d = dir.path.string();
    EXPECT_EQ(run(std::string("bash ") + MORVANE_SOURCE_DIR + "/e2e/make-certs.sh " + d), 0);
    setenv("MORVANE_TEST_CA", (d + "/ca.pem").c_str(), 1);
    return test_support::Tls{d + "/server.pem", d + "/server.key"};
  }();
  return tls;
}

// The update folders the program left in `tmp`.
std::vector<std::string> update_folders(const fs::path& tmp) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(tmp))
    if (e.path().filename().string().starts_with("morvane-update-")) out.push_back(e.path().filename().string());
  return out;
}

// Sets an environment variable for one scope.
struct ScopedEnv {
  std::string name;
  std::optional<std::string> old;
  ScopedEnv(std::string n, const std::string& value) : name(std::move(n)) {
    if (const char* v = std::getenv(name.c_str())) old = v;
    setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old) setenv(name.c_str(), old->c_str(), 1);
    else unsetenv(name.c_str());
  }
};

class Signed : public MinisignKeys {};

}  // namespace

// Only a good signature replaces the program file; a refused install
// leaves the old file and nothing else.
TEST_F(Signed, OnlyAGoodSignatureInstalls) {
  const updater::PublicKey key = Signed::key("a.pub");
  for (const auto& c : signature_cases()) {
    SCOPED_TRACE(c.name);
    const bool good = c.refusal.empty();
    TempDir install;
    const fs::path exe = install.path / "morvane";
    write_file(exe, "old program");
    fs::permissions(exe, fs::perms(0755));
    const fs::path downloaded = install.path / "package";
    write_file(downloaded, c.data);
    auto done = updater::install_package(downloaded.string(), c.signature, key, "1.5.2", exe.string());
    EXPECT_EQ(done.ok(), good) << (done.ok() ? "" : done.error());
    EXPECT_EQ(read_file(exe), good ? c.data : "old program");
    EXPECT_TRUE((fs::status(exe).permissions() & fs::perms::owner_exec) != fs::perms::none);
    size_t files = 0;
    for (auto& e : fs::directory_iterator(install.path)) files += e.path().filename().string().starts_with(".morvane-update") ? 100 : 1;
    EXPECT_EQ(files, 2u) << "a stray file was left beside the program";
  }
}

// The install must say so clearly when the program's folder cannot be
// written, and leave the program as it was.
TEST_F(Signed, AFolderTheUserCannotWriteIsAClearFailure) {
  TempDir install;
  const fs::path folder = install.path / "opt";
  fs::create_directory(folder);
  const fs::path exe = folder / "morvane";
  write_file(exe, "old program");
  fs::permissions(exe, fs::perms(0755));
  fs::permissions(folder, fs::perms(0755));
  const fs::path downloaded = install.path / "package";
  write_file(downloaded, text("package"));
  fs::permissions(install.path, fs::perms(0755));
  fs::permissions(downloaded, fs::perms(0644));
  const std::string signature = text("hashed.minisig");
  const updater::PublicKey key = Signed::key("a.pub");

  // Root may write anywhere: the install then runs as another user.
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipefd[0]);
    if (geteuid() == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    } else {
      fs::permissions(folder, fs::perms(0555));
    }
    auto done = updater::install_package(downloaded.string(), signature, key, "1.5.2", exe.string());
    std::string out = done.ok() ? "ok" : done.error();
    (void)!write(pipefd[1], out.data(), out.size());
    _exit(0);
  }
  close(pipefd[1]);
  std::string answer;
  char buf[512];
  for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(answer, "program klasörüne yazılamadı: " + folder.string() + ": Permission denied");
  EXPECT_EQ(read_file(exe), "old program");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(UpdaterDownload, StreamsToAPrivateFileWithStartedAndProgress) {
  std::string body(300000, 'x');
  test_support::LocalServer server([&](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/missing") {
      res.status = 404;
      return;
    }
    if (req.path == "/chunked") {
      res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
        if (offset >= body.size()) {
          sink.done();
          return true;
        }
        return sink.write(body.data() + offset, std::min<size_t>(65536, body.size() - offset));
      });
      return;
    }
    res.set_content(body, "application/octet-stream");
  }, loopback_tls());
  auto folder = updater::make_private_folder();
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(fs::status(*folder).permissions(), fs::perms::owner_all);

  std::vector<std::string> seen;
  std::optional<std::uint64_t> announced;
  std::uint64_t received = 0;
  updater::DownloadEvents events{
      [&](std::optional<std::uint64_t> len) {
        seen.push_back("Started");
        announced = len;
      },
      [&](size_t chunk) {
        if (seen.empty() || seen.back() != "Progress") seen.push_back("Progress");
        received += chunk;
      },
  };
  auto path = updater::download_package(server.origin() + "/morvane", *folder, events);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(seen, (std::vector<std::string>{"Started", "Progress"}));
  ASSERT_TRUE(announced.has_value());
  EXPECT_EQ(*announced, body.size());
  EXPECT_EQ(received, body.size());
  EXPECT_EQ(read_file(*path), body);
  EXPECT_EQ(fs::status(*path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // The file is created exclusively: a second download into the folder does not reuse it.
  EXPECT_FALSE(updater::download_package(server.origin() + "/morvane", *folder, {}).ok());
  fs::remove(*path);

  // Without an announced length the page gets none (and shows no percentage).
  seen.clear();
  received = 0;
  announced = 12345;
  auto chunked = updater::download_package(server.origin() + "/chunked", *folder, events);
  ASSERT_TRUE(chunked.ok()) << chunked.error();
  EXPECT_EQ(seen, (std::vector<std::string>{"Started", "Progress"}));
  EXPECT_FALSE(announced.has_value());
  EXPECT_EQ(received, body.size());
  fs::remove(*chunked);

  auto missing = updater::download_package(server.origin() + "/missing", *folder, {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "güncelleme sunucusunun yanıtı: 404 Not Found");
  EXPECT_TRUE(fs::is_empty(*folder)) << "a failed download leaves nothing";
  fs::remove_all(*folder);
}

TEST(UpdaterDownload, AStalledDownloadIsAbandoned) {
  test_support::LocalServer server(
      [](const httplib::Request&, httplib::Response& res, test_support::LocalServer& self) {
        res.set_content_provider(100000, "application/octet-stream",
                                 [&self](size_t offset, size_t, httplib::DataSink& sink) {
                                   if (offset > 0) {
                                     self.stalled();
                                     return false;
                                   }
                                   return sink.write("0123456789", 10);
                                 });
      },
      loopback_tls());
  auto folder = updater::make_private_folder();
  ASSERT_TRUE(folder.ok());
  updater::DownloadLimits limits;
  limits.low_speed_bytes_per_second = 1000;
  limits.low_speed_seconds = (test_support::partly_stalled_ms() + 999) / 1000;
  auto path = updater::download_package(server.origin() + "/slow", *folder, {}, limits);
  ASSERT_FALSE(path.ok());
  EXPECT_NE(path.error().find("too slow"), std::string::npos) << path.error();
  EXPECT_TRUE(fs::is_empty(*folder));
  fs::remove_all(*folder);
}

// The plug-in's commands refuse before any request: a build without a key,
// an endpoint that is not https, an update the check did not find.
TEST_F(Signed, TheServiceRefusesWithoutAKeyOverPlainHttpAndForUnknownUpdates) {
  test_support::LocalServer server([](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"version":"9.0.0","platforms":{}})", "application/json");
  });
  const morvane::EventEmitter emit = [](const std::string&, const std::string&) {};
  struct Case {
    const char* name;
    std::string key;
    std::string command;
    nlohmann::json args;
    std::string error;
  } cases[] = {
      {"no key in this build", "", "check", nlohmann::json::object(),
       "bu derlemede güncellemeler kapalı: güncelleme anahtarı tanımlanmamış"},
      {"plain http endpoint", base64(text("a.pub")), "check", nlohmann::json::object(),
       "güncelleme adresi https değil: " + server.origin() + "/updates/updater.json"},
      {"download of an update never found", base64(text("a.pub")), "download", {{"rid", 1}}, "güncelleme bulunamadı — yeniden kontrol et"},
      {"install of an update never downloaded", base64(text("a.pub")), "install", {{"rid", 1}},
       "güncelleme henüz indirilmedi"},
      {"no key, even for an install", "", "install", {{"rid", 1}},
       "bu derlemede güncellemeler kapalı: güncelleme anahtarı tanımlanmamış"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    updater::Service service({.current_version = "1.5.1",
                              .endpoints = {server.origin() + "/updates/updater.json"},
                              .public_key = c.key,
                              .executable = "/nonexistent/morvane"});
    morvane::Reply r = service.command(c.command, c.args, emit);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(server.seen().empty()) << "nothing was asked of the server";
}

namespace {

// An update server on loopback https: the manifest at /updates/updater.json
// and the package at /package; a path in `redirects` answers 302 to its address.
struct UpdateServer {
  std::string version = "9.9.9";
  std::string signature;  // the .minisig text
  std::string package;
  std::map<std::string, std::string> redirects;
  test_support::LocalServer server{[this](const httplib::Request& req, httplib::Response& res) { answer(req, res); },
                                   loopback_tls()};

  std::string endpoint() const { return server.origin() + "/updates/updater.json"; }

  static std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
    return nlohmann::json{{"version", version},
                          {"platforms", {{updater::platform_key(), {{"url", url}, {"signature", base64(signature)}}}}}}
        .dump();
  }

  void answer(const httplib::Request& req, httplib::Response& res) const {
    if (auto r = redirects.find(req.path); r != redirects.end()) {
      res.status = 302;
      res.set_header("Location", r->second);
      res.set_content("moved", "text/plain");
    } else if (req.path == "/updates/updater.json" || req.path == "/moved/updater.json") {
      res.set_content(manifest(version, server.origin() + "/package", signature), "application/json");
    } else if (req.path == "/package" || req.path == "/moved/package") {
      res.set_content(package, "application/octet-stream");
    } else {
      res.status = 404;
    }
  }
};

// A plain-http server with a valid manifest (naming an https package) and
// the package: only its own scheme is wrong.
struct PlainServer {
  std::string manifest, package;
  test_support::LocalServer server{[this](const httplib::Request& req, httplib::Response& res) {
    if (req.path.ends_with("package")) res.set_content(package, "application/octet-stream");
    else res.set_content(manifest, "application/json");
  }};
};

const morvane::EventEmitter kNoEvents = [](const std::string&, const std::string&) {};

// The plug-in's service as the program builds it, updating `exe`, with its
// downloads in `tmp`.
struct Client {
  TempDir tmp;
  ScopedEnv tmpdir{"TMPDIR", tmp.path.string()};
  updater::Service service;
  Client(const std::string& endpoint, const std::string& key, const std::string& exe)
      : service({.current_version = "1.5.1", .endpoints = {endpoint}, .public_key = key, .executable = exe}) {}

  std::string call(const char* command, nlohmann::json args = nlohmann::json::object()) {
    return test_support::text_of(service.command(command, args, kNoEvents));
  }
  // The rid of the update the check found, or 0 with the check's answer in `answer`.
  std::int64_t check(std::string& answer) {
    morvane::Reply r = service.command("check", nlohmann::json::object(), kNoEvents);
    answer = test_support::text_of(r);
    return r.ok() && r->is_object() ? r->at("rid").get<std::int64_t>() : 0;
  }
};

}  // namespace

// The trusted comment carries the version the publisher signed; a package
// signed as any other version than the manifest offers is refused, so an
// old signed release cannot be installed as a new one.
TEST_F(Signed, APackageIsAcceptedOnlyAsTheVersionItsPublisherSigned) {
  struct Case {
    const char* name;
    std::string comment;  // "": minisign's own, without a version
    std::string refusal;  // "": accepted and installed
  } cases[] = {
      {"signed as 1.5.0, offered as 9.9.9", "version:1.5.0\tfile:morvane-1.5.0-linux-x86_64",
       "imzalı sürüm (1.5.0) bildirilen sürümle (9.9.9) uyuşmuyor"},
      {"signed as the offered version", "version:9.9.9\tfile:morvane-9.9.9-linux-x86_64", ""},
      {"a longer version that starts alike", "version:9.9.90", "imzalı sürüm (9.9.90) bildirilen sürümle (9.9.9) uyuşmuyor"},
      {"a second version field naming another", "version:9.9.9\tversion:1.5.0",
       "imzalı sürüm (1.5.0) bildirilen sürümle (9.9.9) uyuşmuyor"},
      {"the version in free text only", "MORVANE 9.9.9 linux-x86_64", "imzada sürüm bilgisi yok"},
      {"minisign's own comment", "", "imzada sürüm bilgisi yok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateServer publisher;
    publisher.package = text("package");
    publisher.signature = signed_as(c.comment);
    TempDir install;
    const fs::path exe = install.path / "morvane";
    write_file(exe, "old program");
    fs::permissions(exe, fs::perms(0755));
    Client client(publisher.endpoint(), base64(text("a.pub")), exe.string());

    std::string found;
    const std::int64_t rid = client.check(found);
    ASSERT_NE(rid, 0) << found;
    EXPECT_EQ(client.call("download", {{"rid", rid}}), c.refusal.empty() ? "null" : c.refusal);
    if (c.refusal.empty()) {
      EXPECT_EQ(client.call("install", {{"rid", rid}}), "null");
    }
    EXPECT_EQ(read_file(exe), c.refusal.empty() ? text("package") : "old program");
    EXPECT_EQ(update_folders(client.tmp.path), std::vector<std::string>{});
  }
}

// The manifest and the package follow a redirect to https, and never one to
// plain http: a manifest or package sent there is not even asked for.
TEST_F(Signed, ManifestAndPackageFollowRedirectsToHttpsOnly) {
  const std::string signature = signed_as("version:9.9.9\tfile:morvane-9.9.9-linux-x86_64");
  const std::string refusal = "güncelleme sunucusu https olmayan bir adrese yönlendirdi";
  struct Case {
    const char* name;
    std::string path;  // the address that redirects
    bool to_https;
    std::string check, download;  // the answers; "" for a success
  } cases[] = {
      {"manifest to http", "/updates/updater.json", false, refusal, ""},
      {"manifest to https", "/updates/updater.json", true, "", ""},
      {"package to http", "/package", false, "", refusal},
      {"package to https", "/package", true, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateServer publisher;
    publisher.package = text("package");
    publisher.signature = signature;
    PlainServer plain{UpdateServer::manifest("9.9.9", publisher.server.origin() + "/package", signature), text("package")};
    const std::string moved = c.path == "/package" ? "/moved/package" : "/moved/updater.json";
    publisher.redirects[c.path] = (c.to_https ? publisher.server.origin() : plain.server.origin()) + moved;
    Client client(publisher.endpoint(), base64(text("a.pub")), "/nonexistent/morvane");

    std::string found;
    const std::int64_t rid = client.check(found);
    if (!c.check.empty()) {
      EXPECT_EQ(found, c.check);
    } else {
      ASSERT_NE(rid, 0) << found;
      EXPECT_NE(found.find(R"("version":"9.9.9")"), std::string::npos) << found;
      EXPECT_EQ(client.call("download", {{"rid", rid}}), c.download.empty() ? "null" : c.download);
    }
    EXPECT_TRUE(plain.server.seen().empty()) << "the plain-http server was asked";
    if (c.to_https) {
      const auto seen = publisher.server.seen();
      EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return s.target == moved; }));
    }
  }
}

// A package lives only until its update's flow ends: installed, refused by
// the install, or put off by the page ("Sonra" closes the update), not until
// the program exits.
TEST_F(Signed, ADownloadedPackageIsRemovedWhenItsUpdateEnds) {
  UpdateServer publisher;
  publisher.package = text("package");
  publisher.signature = signed_as("version:9.9.9\tfile:morvane-9.9.9-linux-x86_64");
  struct Case {
    const char* name;
    bool exe_exists;
    const char* end;  // the command that ends the flow
    std::string answer;
  } cases[] = {
      {"installed", true, "install", "null"},
      {"the install refused", false, "install", "program dosyası bulunamadı: /nonexistent/morvane"},
      {"put off by the page", true, "close", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir install;
    const fs::path exe = c.exe_exists ? install.path / "morvane" : fs::path("/nonexistent/morvane");
    if (c.exe_exists) write_file(exe, "old program");
    Client client(publisher.endpoint(), base64(text("a.pub")), exe.string());
    std::string found;
    const std::int64_t rid = client.check(found);
    ASSERT_NE(rid, 0) << found;
    ASSERT_EQ(client.call("download", {{"rid", rid}}), "null");
    EXPECT_EQ(update_folders(client.tmp.path).size(), 1u) << "the downloaded package waits for the user";

    EXPECT_EQ(client.call(c.end, {{"rid", rid}}), c.answer);
    EXPECT_EQ(update_folders(client.tmp.path), std::vector<std::string>{});
    EXPECT_EQ(client.call("install", {{"rid", rid}}), "güncelleme henüz indirilmedi");
  }
}

// Outside answers are bounded: an endless manifest is cut at 1 MB, and a
// package announced larger than 64 MB is refused before a byte of it is
// written (the program file is about 1.5 MB).
TEST_F(Signed, AnEndlessManifestAndAnOversizedPackageAreRefused) {
  test_support::LocalServer server(
      [](const httplib::Request& req, httplib::Response& res, test_support::LocalServer& self) {
        if (req.path == "/endless.json") {
          res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
            static const std::string spaces(65536, ' ');
            return sink.write(spaces.data(), spaces.size());
          });
        } else if (req.path == "/updates/updater.json") {
          res.set_content(UpdateServer::manifest("9.9.9", self.origin() + "/package", "c2ln"), "application/json");
        } else {
          res.set_content_provider((64ull << 20) + 1, "application/octet-stream",
                                   [&self](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset > 0) {
                                       self.stalled();
                                       return false;
                                     }
                                     return sink.write("\x7f" "ELF", 4);
                                   });
        }
      },
      loopback_tls());
  const std::string key = base64(text("a.pub"));
  std::string answer;
  EXPECT_EQ(Client(server.origin() + "/endless.json", key, "/nonexistent/morvane").check(answer), 0);
  EXPECT_EQ(answer, "cevap 1 MB sınırını aşıyor");

  Client client(server.origin() + "/updates/updater.json", key, "/nonexistent/morvane");
  const std::int64_t rid = client.check(answer);
  ASSERT_NE(rid, 0) << answer;
  EXPECT_EQ(client.call("download", {{"rid", rid}}), "paket izin verilen boyuttan büyük");
  EXPECT_EQ(update_folders(client.tmp.path), std::vector<std::string>{});
}
