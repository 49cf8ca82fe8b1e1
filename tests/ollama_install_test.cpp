#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "app/command_table.hpp"
#include "commands/ollama_install.hpp"
#include "local_server.hpp"
#include "os/random.hpp"

namespace fs = std::filesystem;
using morvane::ollama::InstallLimits;
using morvane::ollama::Installer;
using morvane::ollama::InstallSettings;
using test_support::LocalServer;
using morvane::test::scaled;
using morvane::test::wait_until;

namespace {

struct Entry {
  std::string path;
  char kind = 'f';  // f file, d folder, l symbolic link, h hard link, p fifo
  std::string data;  // file content, or the link's target
  int perm = 0644;
};

// A tar archive (pax) through the given compression filter, built in memory.
std::string make_archive(const std::vector<Entry>& entries, const char* filter = "gzip") {
  std::string out;
  archive* a = archive_write_new();
  if (std::string(filter) == "gzip") archive_write_add_filter_gzip(a);
  else if (std::string(filter) == "zstd") archive_write_add_filter_zstd(a);
  archive_write_set_format_pax_restricted(a);
  // No zero padding after the compressed stream, as release tools write it.
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const auto& e : entries) {
    archive_entry* ae = archive_entry_new();
    archive_entry_set_pathname(ae, e.path.c_str());
    archive_entry_set_perm(ae, e.perm);
    switch (e.kind) {
      case 'd': archive_entry_set_filetype(ae, AE_IFDIR); break;
      case 'l': archive_entry_set_filetype(ae, AE_IFLNK); archive_entry_set_symlink(ae, e.data.c_str()); break;
      case 'h': archive_entry_set_filetype(ae, AE_IFREG); archive_entry_set_hardlink(ae, e.data.c_str()); break;
      case 'p': archive_entry_set_filetype(ae, AE_IFIFO); break;
      default:
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_size(ae, static_cast<la_int64_t>(e.data.size()));
    }
    archive_write_header(a, ae);
    if (e.kind == 'f' && !e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(ae);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

std::string sha256_of(const std::string& bytes) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[sizeof d * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, d, sizeof d);
  return hex;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path below `root` (links not followed), relative, sorted; nothing
// below `skip`.
std::vector<std::string> tree(const fs::path& root, const std::string& skip = "") {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = it->path().lexically_relative(root).string();
    if (!skip.empty() && rel.starts_with(skip + "/")) continue;
    out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "morvane-ollama-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Unpacks `bytes` into a fresh folder `<tmp>/out/dest` and answers the result.
morvane::Result<void> unpack_into(const TempDir& tmp, const std::string& bytes, const InstallLimits& limits = {}) {
  fs::create_directories(tmp.path / "out" / "dest");
  const fs::path file = tmp.path / "archive";
  std::ofstream(file, std::ios::binary) << bytes;
  int fd = ::open(file.c_str(), O_RDONLY);
  auto r = morvane::ollama::unpack_archive(fd, tmp.path / "out" / "dest", limits);
  ::close(fd);
  return r;
}

TEST(OllamaArchive, UnpacksAGoodArchiveInBothCompressions) {
  for (const char* filter : {"gzip", "zstd"}) {
    TempDir tmp;
    auto r = unpack_into(tmp, make_archive({{"./", 'd'},
                                            {"./bin", 'd', "", 0755},
                                            {"./bin/ollama", 'f', "#!/bin/sh\n", 04755},
                                            {"./lib/ollama/libggml.so.1", 'f', "elf", 0644},
                                            {"./lib/ollama/libggml.so", 'l', "libggml.so.1"},
                                            {"./lib/ollama/cuda/libx.so", 'l', "../libggml.so.1"},
                                            {"./lib/ollama/again.so.1", 'h', "lib/ollama/libggml.so.1"}},
                                           filter));
    ASSERT_TRUE(r.ok()) << filter << ": " << r.error();
    const fs::path d = tmp.path / "out" / "dest";
    EXPECT_EQ(read_file(d / "bin/ollama"), "#!/bin/sh\n") << filter;
    struct stat st{};
    ASSERT_EQ(::stat((d / "bin/ollama").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755) << filter << ": the set-id bit is dropped, the execute bits stay";
    EXPECT_EQ(fs::read_symlink(d / "lib/ollama/libggml.so"), "libggml.so.1");
    EXPECT_EQ(read_file(d / "lib/ollama/cuda/libx.so"), "elf");
    EXPECT_EQ(read_file(d / "lib/ollama/again.so.1"), "elf");
    EXPECT_EQ(tree(tmp.path / "out").front(), "dest");
  }
}

TEST(OllamaArchive, RefusesEntriesThatLeaveTheFolderAndWritesNothingOutside) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;  // "@" in a path or target stands for the test's folder
    std::string error;
  };
  const Case cases[] = {
      {"absolute path", {{"@/out/evil", 'f', "x"}}, "arşivde güvensiz yol"},
      {"parent folder", {{"../evil", 'f', "x"}}, "arşivde güvensiz yol"},
      {"parent folder deeper in", {{"bin/../../evil", 'f', "x"}}, "arşivde güvensiz yol"},
      {"link to a parent folder, then a file through it", {{"up", 'l', ".."}, {"up/evil", 'f', "x"}},
       "arşivde klasör dışına çıkan bağlantı"},
      {"link to an absolute folder", {{"abs", 'l', "@/out"}, {"abs/evil", 'f', "x"}},
       "arşivde klasör dışına çıkan bağlantı"},
      {"link climbing from a subfolder", {{"a/b/l", 'l', "../../../evil"}}, "arşivde klasör dışına çıkan bağlantı"},
      {"hard link to a file outside", {{"h", 'h', "../evil"}}, "arşivde klasör dışına çıkan bağlantı"},
      // Each text reads as inside; through the first link the second lands two folders above the root.
      {"a link that climbs through another link",
       {{"a/b/s", 'l', "../.."}, {"a/b/t", 'l', "s/../../evil"}},
       "arşivde klasör dışına çıkan bağlantı: a/b/t"},
      {"the same with the link it climbs through made after it",
       {{"a/b/t", 'l', "s/../../evil"}, {"a/b/s", 'l', "../.."}},
       "arşivde klasör dışına çıkan bağlantı: a/b/t"},
      {"a hard link that moves a link to another folder",
       {{"a/b/s", 'l', "../.."}, {"h", 'h', "a/b/s"}},
       "arşivde klasör dışına çıkan bağlantı: h"},
      {"a file through a link that stays inside", {{"in", 'd'}, {"l", 'l', "in"}, {"l/f", 'f', "x"}}, "arşiv açılamadı: l/f"},
      {"special file", {{"fifo", 'p'}}, "arşivde desteklenmeyen girdi"},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    std::vector<Entry> entries = c.entries;
    for (auto& e : entries) {
      if (auto at = e.path.find('@'); at != std::string::npos) e.path.replace(at, 1, tmp.path.string());
      if (auto at = e.data.find('@'); at != std::string::npos) e.data.replace(at, 1, tmp.path.string());
    }
    auto r = unpack_into(tmp, make_archive(entries));
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_TRUE(r.error().starts_with(c.error)) << c.what << ": " << r.error();
    // Outside the destination there is nothing but the archive and the destination itself.
    EXPECT_EQ(tree(tmp.path, "out/dest"), (std::vector<std::string>{"archive", "out", "out/dest"})) << c.what;
  }
}

// Bytes that do not compress, so a size cap is reached before the ratio guard.
std::string noise(size_t n) {
  std::string out(n, '\0');
  EXPECT_TRUE(morvane::os::fill_random(std::span(reinterpret_cast<unsigned char*>(out.data()), out.size())));
  return out;
}

std::uint64_t bytes_below(const fs::path& root) {
  std::uint64_t total = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    if (it->symlink_status().type() == fs::file_type::regular) total += it->file_size();
  return total;
}

// No limit but the one a case sets.
InstallLimits roomy() {
  return InstallLimits{.max_download_bytes = 1 << 20, .max_unpacked_bytes = 1 << 20, .max_unpacked_ratio = 1000,
                       .max_entries = 1000, .disk_reserve_bytes = 0};
}

TEST(OllamaArchive, RefusesArchivesThatUnpackPastTheLimits) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::function<void(InstallLimits&)> limit;
    std::string error;
  };
  const Case cases[] = {
      {"files together larger than the cap",
       {{"bin/ollama", 'f', noise(2000)}, {"lib/ollama/a.so", 'f', noise(2000)}},
       [](InstallLimits& l) { l.max_unpacked_bytes = 3000; },
       "arşiv açılınca çok büyük: 3000 bayt sınırını aşıyor"},
      {"a run of zeros far beyond the ratio",
       {{"bin/ollama", 'f', std::string(512 * 1024, '\0')}},
       [](InstallLimits& l) { l.max_unpacked_ratio = 20; },
       "arşiv açılınca çok büyük: boyutunun 20 katını aşıyor"},
      {"more entries than the cap",
       {{"a", 'f', "1"}, {"b", 'f', "2"}, {"c", 'f', "3"}, {"d", 'f', "4"}, {"e", 'f', "5"}},
       [](InstallLimits& l) { l.max_entries = 4; },
       "arşivde çok fazla girdi: en çok 4"},
      {"one entry whose path makes many folders",
       {{"a/b/c/d/e/f", 'f', "x"}},
       [](InstallLimits& l) { l.max_entries = 4; },
       "arşivde çok fazla girdi: en çok 4"},
      {"less free space than the reserve",
       {{"bin/ollama", 'f', "x"}},
       [](InstallLimits& l) { l.disk_reserve_bytes = std::uint64_t{1} << 62; },
       "diskte yeterli yer yok: "},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    InstallLimits limits = roomy();
    c.limit(limits);
    auto r = unpack_into(tmp, make_archive(c.entries), limits);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_TRUE(r.error().starts_with(c.error)) << c.what << ": " << r.error();
    EXPECT_LE(bytes_below(tmp.path / "out" / "dest"), limits.max_unpacked_bytes) << c.what << ": nothing written past the cap";
  }
}

TEST(OllamaArchive, AcceptsTheReleaseArchiveShapeAtItsLimits) {
  // Versioned library links as the release archive has them, a link to the
  // folder above, a hard link; every limit exactly met.
  const std::vector<Entry> entries = {{"bin/ollama", 'f', "#!/bin/sh\n", 0755},
                                      {"lib/ollama/libggml.so.1.2", 'f', "elf"},
                                      {"lib/ollama/libggml.so.1", 'l', "libggml.so.1.2"},
                                      {"lib/ollama/libggml.so", 'l', "libggml.so.1"},
                                      {"lib/ollama/cuda_v12/libggml-cuda.so", 'f', "cuda"},
                                      {"lib/ollama/cuda_v12/libggml.so", 'l', "../libggml.so"},
                                      {"lib/ollama/cuda_v12/again.so", 'h', "lib/ollama/cuda_v12/libggml-cuda.so"}};
  TempDir tmp;
  const std::string bytes = make_archive(entries);
  InstallLimits limits = roomy();
  limits.max_unpacked_bytes = 10 + 3 + 4;
  limits.max_entries = entries.size() + 4;  // and the folders bin, lib, lib/ollama, lib/ollama/cuda_v12
  auto r = unpack_into(tmp, bytes, limits);
  ASSERT_TRUE(r.ok()) << r.error();
  const fs::path d = tmp.path / "out" / "dest";
  EXPECT_EQ(read_file(d / "lib/ollama/libggml.so"), "elf");
  EXPECT_EQ(read_file(d / "lib/ollama/cuda_v12/libggml.so"), "elf");
  EXPECT_EQ(read_file(d / "lib/ollama/cuda_v12/again.so"), "cuda");
  EXPECT_EQ(fs::canonical(d / "lib/ollama/cuda_v12/libggml.so"), fs::canonical(d / "lib/ollama/libggml.so.1.2"));

  // One byte or one entry fewer is refused.
  for (auto fewer : {&InstallLimits::max_unpacked_bytes, &InstallLimits::max_entries}) {
    TempDir again;
    InstallLimits tight = limits;
    tight.*fewer -= 1;
    EXPECT_FALSE(unpack_into(again, bytes, tight).ok());
  }
}

TEST(OllamaArchive, ChecksumListing) {
  const std::string h(64, 'a');
  const std::string H(64, 'A');
  struct Case {
    std::string listing;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {h + "  ./ollama-linux-amd64.tgz\n", h},
      {std::string(64, 'b') + "  ./ollama-darwin.tgz\n" + h + "  ollama-linux-amd64.tgz\n", h},
      {H + " *ollama-linux-amd64.tgz\r\n", h},
      {h + "  dist/ollama-linux-amd64.tgz", h},
      {h + "  ./ollama-linux-amd64.tgz.sig\n", std::nullopt},
      {h.substr(1) + "  ./ollama-linux-amd64.tgz\n", std::nullopt},
      {std::string(64, 'g') + "  ./ollama-linux-amd64.tgz\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(morvane::ollama::listed_checksum(c.listing, "ollama-linux-amd64.tgz"), c.found) << c.listing;
}

TEST(OllamaArchive, Sha256OfAFile) {
  TempDir tmp;
  std::ofstream(tmp.path / "abc") << "abc";
  int fd = ::open((tmp.path / "abc").c_str(), O_RDONLY);
  auto h = morvane::ollama::sha256_hex(fd);
  ::close(fd);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(*h, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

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

struct Host {
  std::string archive;
  std::string listing;
  std::string archive_name = "ollama-linux-amd64.tgz";
};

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

struct Rig {
  TempDir tmp;
  std::shared_ptr<Host> host = std::make_shared<Host>();
  LocalServer server;
  Installer inst;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  std::mutex mu;
  std::condition_variable cv;
  std::optional<int> exit_code;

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
  morvane::Result<void> install() {
    return inst.install([this](int code) {
      std::lock_guard lock(mu);
      exit_code = code;
      cv.notify_all();
    });
  }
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
  rig.host->listing = std::string(64, '0') + "  ./other.tgz\n" + sha256_of(rig.host->archive) + "  ./ollama-linux-amd64.tgz\n";

  auto path = rig.download();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, (rig.folder() / "ollama-linux-amd64.tgz").string());
  EXPECT_EQ(read_file(*path), rig.host->archive);
  ASSERT_FALSE(rig.progress.empty());
  EXPECT_EQ(rig.progress.back().first, rig.host->archive.size());
  struct stat st{};
  ASSERT_EQ(::stat(rig.folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700);

  auto started = rig.install();
  ASSERT_TRUE(started.ok()) << started.error();
  // A second start while the first server runs is refused.
  auto again = rig.install();
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(again.error().starts_with("Kurulum başlatılamadı: ")) << again.error();

  const fs::path inst = rig.folder() / "kurulum";
  wait_until(std::chrono::seconds(20), [&] { return fs::exists(inst / "calisti"); });
  EXPECT_EQ(read_file(inst / "calisti"), "serve 127.0.0.1:11499 " + (inst / "bin").string() + "\n");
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
  ctx.emit = [&rig, &events](const std::string& event, const std::string& payload) {
    std::lock_guard lock(rig.mu);
    events.emplace_back(event, nlohmann::json::parse(payload));
    if (event == "ollama_exited") rig.exit_code = events.back().second.value("code", -1);
    rig.cv.notify_all();
  };
  auto run = [&ctx](std::string_view name) { return morvane::find_command(name)->run(nlohmann::json::object(), ctx); };
  auto path = run("download_ollama");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, (rig.folder() / "ollama-linux-amd64.tgz").string());
  auto started = run("install_ollama");
  ASSERT_TRUE(started.ok()) << started.error();
  std::ofstream(rig.folder() / "kurulum" / "dur") << "";
  ASSERT_EQ(rig.wait_exit(), 3);
  std::lock_guard lock(rig.mu);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().first, "download_progress");
  EXPECT_EQ(events.end()[-2].second, (nlohmann::json{{"downloaded", rig.host->archive.size()},
                                                     {"total", rig.host->archive.size()}}));
  EXPECT_EQ(events.back(), (std::pair<std::string, nlohmann::json>{
                               "ollama_exited", {{"code", 3}, {"log", (rig.folder() / "sunucu.log").string()}}}));
}

TEST(OllamaInstaller, RefusedInstallations) {
  struct Case {
    const char* what;
    std::string archive;
    bool listed_right;
    std::string error;
    bool https_only = false;
    InstallLimits limits = {};
  };
  const std::string escaping = make_archive({{"bin/ollama", 'f', kServerScript, 0755}, {"../../kacak", 'f', "x"}});
  InstallLimits small = roomy();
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
    const std::string name = std::string(c.what) == "not listed at all" ? "ollama-linux-arm64.tgz" : "ollama-linux-amd64.tgz";
    rig.host->listing = (c.listed_right ? sha256_of(c.archive) : sha256_of(c.archive + "x")) + "  " + name + "\n";
    auto path = rig.download();
    ASSERT_TRUE(path.ok()) << c.what << ": " << path.error();
    auto r = rig.install();
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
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
    EXPECT_TRUE(path.error().starts_with(c.error)) << c.what << ": " << path.error();
    EXPECT_EQ(tree(rig.tmp.path), std::vector<std::string>{"ollama"}) << c.what << ": no partial file stays";
    auto r = rig.install();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Kurulum dosyası bulunamadı — önce indir") << c.what;
  }
}

TEST(OllamaInstaller, InstallWithoutADownloadOfThisRunIsRefusedEvenWhenTheFileExists) {
  Rig rig;
  fs::create_directories(rig.folder());
  std::ofstream(rig.folder() / "ollama-linux-amd64.tgz") << good_archive();
  auto r = rig.install();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Kurulum dosyası bulunamadı — önce indir");
}

TEST(OllamaInstaller, ASecondDownloadWhileOneRunsIsRefused) {
  std::atomic<bool> release{false};
  Rig rig(
      [&release](const httplib::Request&, httplib::Response& res, LocalServer&) {
        res.set_content_provider(10, "application/octet-stream", [&release](size_t, size_t, httplib::DataSink& sink) {
          wait_until(std::chrono::seconds(60), [&release] { return release.load(); });
          sink.write("0123456789", 10);
          return true;
        });
      });
  std::optional<morvane::Result<std::string>> first;
  std::thread t([&] { first = rig.download(); });
  wait_until(std::chrono::seconds(10), [&rig] { return !rig.server.seen().empty(); });
  auto second = rig.download();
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
