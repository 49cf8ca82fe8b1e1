// Self-update: version order, manifest, minisign signatures made by the real
// `minisign` command, the private download and the atomic install.
#include <gtest/gtest.h>

#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "local_server.hpp"
#include "shell/updater.hpp"

namespace fs = std::filesystem;
namespace updater = morvane::updater;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "morvane-updater-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string base64(std::string_view raw) {
  std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

std::string unbase64(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &len,
                    nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1 </dev/null").c_str()); }

// Rewrites line `n` of a minisign text with `edit`.
std::string edit_line(const std::string& sig, size_t n, const std::function<std::string(std::string)>& edit) {
  std::vector<std::string> lines;
  std::stringstream in(sig);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  lines.at(n) = edit(lines.at(n));
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

// The signature line's raw bytes: algorithm (2), key id (8), signature (64).
std::string edit_sig_bytes(const std::string& sig, const std::function<void(std::string&)>& edit) {
  return edit_line(sig, 1, [&](std::string line) {
    std::string raw = unbase64(line);
    edit(raw);
    return base64(raw);
  });
}

// Two key pairs, a package, and its signatures, all made by `minisign`.
class Signed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_GE(sodium_init(), 0);
    ASSERT_EQ(run("command -v minisign"), 0) << "the minisign command is needed";
    dir_ = new TempDir;
    const fs::path d = dir_->path;
    std::string package = "\x7f" "ELF new program 1.5.2\n";
    for (int i = 0; i < 20000; ++i) package += static_cast<char>((i * 7919) % 251);
    write_file(d / "package", package);
    for (const char* k : {"a", "b"})
      ASSERT_EQ(run("cd " + d.string() + " && minisign -G -W -p " + k + ".pub -s " + k + ".key"), 0);
    const std::string sign = "cd " + d.string() + " && minisign -S -m package -t 'morvane 1.5.2' ";
    ASSERT_EQ(run(sign + "-s a.key -x hashed.minisig"), 0);
    ASSERT_EQ(run(sign + "-l -s a.key -x legacy.minisig"), 0);
    ASSERT_EQ(run(sign + "-s b.key -x other.minisig"), 0);
  }
  static void TearDownTestSuite() { delete dir_; }

  static fs::path at(const char* name) { return dir_->path / name; }
  static std::string text(const char* name) { return read_file(at(name)); }
  // The configured form of a key: the base64 text of the whole .pub file.
  static updater::PublicKey key(const char* name) {
    auto k = updater::parse_public_key(base64(text(name)));
    EXPECT_TRUE(k.ok()) << k.error();
    return *k;
  }

  static TempDir* dir_;
};
TempDir* Signed::dir_ = nullptr;

}  // namespace

TEST(UpdaterVersion, OnlyAStrictlyNewerSemanticVersionCounts) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {
      {"1.5.2", "1.5.1", true},
      {"1.5.1", "1.5.1", false},
      {"1.5.0", "1.5.1", false},
      {"1.10.0", "1.9.9", true},  // numbers, not text
      {"2.0.0", "1.99.99", true},
      {"1.5.1", "1.5.1-beta.1", true},  // a release ranks above its pre-releases
      {"1.5.1-beta.1", "1.5.1", false},
      {"1.5.1-beta.11", "1.5.1-beta.2", true},  // numeric identifiers compare as numbers
      {"1.5.1-alpha.beta", "1.5.1-alpha.1", true},  // text ranks above numbers
      {"1.5.1-alpha.1", "1.5.1-alpha", true},  // more identifiers rank higher
      {"1.5.1+build.9", "1.5.1", false},  // build metadata has no order
  };
  for (const auto& c : cases) {
    auto r = updater::is_newer(c.candidate, c.current);
    ASSERT_TRUE(r.ok()) << c.candidate << ": " << r.error();
    EXPECT_EQ(*r, c.newer) << c.candidate << " vs " << c.current;
  }
  for (const char* bad : {"1.5", "1.5.2.1", "01.5.2", "v1.5.2", "1.5.2-", "1.5.2-01", "1.5.x", ""})
    EXPECT_FALSE(updater::is_newer(bad, "1.5.1").ok()) << bad;
}

TEST(UpdaterManifest, PicksThisPlatformsHttpsPackage) {
  const std::string manifest = R"({"version":"1.5.2","notes":"Yenilikler","pub_date":"2026-12-16T12:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://updates.example/morvane-1.5.2","signature":"c2ln"},
                 "linux-aarch64":{"url":"http://updates.example/arm","signature":"c2ln"}}})";
  auto m = updater::parse_manifest(manifest, "linux-x86_64");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->version, "1.5.2");
  EXPECT_EQ(m->notes, "Yenilikler");
  EXPECT_EQ(m->pub_date, "2026-12-16T12:00:00Z");
  EXPECT_EQ(m->url, "https://updates.example/morvane-1.5.2");
  EXPECT_EQ(m->signature, "c2ln");

  EXPECT_FALSE(updater::parse_manifest(manifest, "linux-aarch64").ok()) << "plain http is refused";
  EXPECT_FALSE(updater::parse_manifest(manifest, "linux-riscv64").ok());
  EXPECT_FALSE(updater::parse_manifest(R"({"version":"1.5","platforms":{}})", "linux-x86_64").ok());
  EXPECT_FALSE(updater::parse_manifest("<html>", "linux-x86_64").ok());
}

// Every kind of bad signature is refused, and only a good one replaces the
// program file; a refused install leaves the old file and nothing else.
TEST_F(Signed, OnlyAGoodSignatureVerifiesAndInstalls) {
  const std::string package = text("package");
  const std::string hashed = text("hashed.minisig");
  std::string flipped = package;
  flipped[flipped.size() / 2] ^= 0x01;
  std::string our_id;
  edit_sig_bytes(hashed, [&](std::string& raw) { our_id = raw.substr(2, 8); });
  struct Case {
    const char* name;
    std::string data;
    std::string signature;
    std::string refusal;  // a part of the error text; empty for a good signature
  } cases[] = {
      {"pre-hashed (ED), as text", package, hashed, ""},
      {"pre-hashed (ED), in base64 as the manifest carries it", package, base64(hashed), ""},
      {"legacy (Ed)", package, text("legacy.minisig"), ""},
      {"one byte of the package flipped", flipped, hashed, "signature does not verify"},
      {"package cut short", package.substr(0, package.size() - 1), hashed, "signature does not verify"},
      {"signed with another key", package, text("other.minisig"), "signed with another key"},
      {"another key's signature claiming our key id", package,
       edit_sig_bytes(text("other.minisig"), [&](std::string& raw) { raw.replace(2, 8, our_id); }), "signature does not verify"},
      {"wrong key id", package, edit_sig_bytes(hashed, [](std::string& raw) { raw[5] ^= 0x40; }), "signed with another key"},
      {"pre-hashed signature relabelled legacy", package, edit_sig_bytes(hashed, [](std::string& raw) { raw[1] = 'd'; }), "signature does not verify"},
      {"altered trusted comment", package,
       edit_line(hashed, 2, [](std::string l) { return l.replace(l.find("1.5.2"), 5, "9.9.9"); }), "trusted comment does not verify"},
      {"truncated signature", package, hashed.substr(0, hashed.size() / 2), "not a minisign signature"},
      {"signature without its global line", package, edit_line(hashed, 3, [](std::string) { return ""; }), "not a minisign signature"},
  };
  const updater::PublicKey key = Signed::key("a.pub");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool good = c.refusal.empty();
    auto v = updater::verify(c.data, c.signature, key);
    EXPECT_EQ(v.ok(), good);
    if (!good && !v.ok()) {
      EXPECT_NE(v.error().find(c.refusal), std::string::npos) << v.error();
    }

    TempDir install;
    const fs::path exe = install.path / "morvane";
    write_file(exe, "old program");
    fs::permissions(exe, fs::perms(0755));
    const fs::path downloaded = install.path / "package";
    write_file(downloaded, c.data);
    auto done = updater::install_package(downloaded.string(), c.signature, key, exe.string());
    EXPECT_EQ(done.ok(), good) << (done.ok() ? "" : done.error());
    EXPECT_EQ(read_file(exe), good ? c.data : "old program");
    EXPECT_TRUE((fs::status(exe).permissions() & fs::perms::owner_exec) != fs::perms::none);
    size_t files = 0;
    for (auto& e : fs::directory_iterator(install.path)) files += e.path().filename().string().starts_with(".morvane-update") ? 100 : 1;
    EXPECT_EQ(files, 2u) << "a stray file was left beside the program";
  }
}

TEST_F(Signed, TheConfiguredKeyIsTheBase64OfThePublicKeyFile) {
  const std::string pub = text("a.pub");
  EXPECT_TRUE(updater::parse_public_key(base64(pub)).ok());
  EXPECT_TRUE(updater::parse_public_key(pub).ok());
  std::stringstream in(pub);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  EXPECT_TRUE(updater::parse_public_key(line).ok()) << "the bare key line";
  EXPECT_FALSE(updater::parse_public_key("").ok());
  EXPECT_FALSE(updater::parse_public_key(base64("untrusted comment: x\nRWQ=\n")).ok());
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
    auto done = updater::install_package(downloaded.string(), signature, key, exe.string());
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
  EXPECT_EQ(answer, "cannot write in the program's folder " + folder.string() + ": Permission denied");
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
  });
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
  EXPECT_EQ(missing.error(), "the update server answered 404 Not Found");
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
      });
  auto folder = updater::make_private_folder();
  ASSERT_TRUE(folder.ok());
  updater::DownloadLimits limits;
  limits.low_speed_bytes_per_second = 1000;
  limits.low_speed_seconds = (test_support::partly_stalled_ms() + 999) / 1000;
  auto path = updater::download_package(server.origin() + "/slow", *folder, {}, limits);
  EXPECT_FALSE(path.ok());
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
       "updates are switched off in this build: no update public key is configured"},
      {"plain http endpoint", base64(text("a.pub")), "check", nlohmann::json::object(),
       "the update endpoint is not https: " + server.origin() + "/updates/updater.json"},
      {"download of an update never found", base64(text("a.pub")), "download", {{"rid", 1}}, "no such update: check again"},
      {"install of an update never downloaded", base64(text("a.pub")), "install", {{"rid", 1}},
       "the update has not been downloaded"},
      {"no key, even for an install", "", "install", {{"rid", 1}},
       "updates are switched off in this build: no update public key is configured"},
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
