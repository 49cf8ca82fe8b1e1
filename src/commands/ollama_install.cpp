#include "commands/ollama_install.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "build_config.hpp"
#include "commands/ollama_files.hpp"
#include "os/http.hpp"

extern char** environ;

namespace morvane::ollama {
namespace fs = std::filesystem;
using files::Fd;
using files::os_error;
using files::write_all;
namespace {

// The last path segment of a URL, without query or fragment.
std::string file_name_of(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  auto slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

// ---- HTTP: the two requests of this file, one small function each ----

http::Streamed get_streaming(const InstallSettings& settings, http::SinkFn sink, void* sink_user,
                             http::ProgressFn progress, void* progress_user) {
  http::Request req;
  req.url = settings.archive_url;
  req.source = http::Source::local_ai;
  // The archive must arrive byte for byte as published: no content decoding.
  req.accept_compressed = false;
  // No overall time-out (the archive is large), but a host that does not
  // answer, or a transfer that stalls or crawls, fails.
  req.connect_timeout_ms = settings.connect_timeout_ms;
  req.low_speed_limit = std::max(settings.low_speed_bytes, 1L);
  req.low_speed_time_s = settings.stall_seconds;
  return http::stream(req, sink, sink_user, progress, progress_user);
}

// The checksum list: fetched over https only, every redirect included, so
// the list that vouches for the archive cannot be swapped on the way.
Result<std::string> get_checksums(const std::string& url, bool https_only) {
  std::string current = url;
  for (int hops = 0; hops <= 10; ++hops) {
    if (https_only && !current.starts_with("https://")) return fail("sağlama listesi https ile alınmalı");
    http::Request req;
    req.url = current;
    req.source = http::Source::local_ai;
    req.timeout_ms = 60000;
    req.follow_redirects = false;
    auto out = http::perform(req);
    if (!out) return fail("sağlama listesi alınamadı: " + out.error());
    const long status = out->status;
    if (status >= 300 && status <= 399) {
      auto location = out->header("location");
      if (!location) break;
      if (location->starts_with("/")) current = http::origin_of(current) + *location;
      else current = *location;
      continue;
    }
    if (status < 200 || status > 299) return fail("sağlama listesi alınamadı: HTTP " + http::status_text(status));
    return std::move(out->body);
  }
  return fail("sağlama listesi alınamadı: çok fazla yönlendirme");
}

// ---- download ----

struct DownloadState {
  fs::path part;
  Fd folder;  // where the part file goes: its free space is watched
  Fd file;
  const InstallLimits* limits = nullptr;
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;  // as the HTTP client announced it
  std::uint64_t space_checked_for = 0;  // the announced total the free space was checked for
  std::uint64_t next_space_check = 0;   // the downloaded count at which the free space is checked again
  const std::function<void(std::uint64_t, std::uint64_t)>* progress = nullptr;
  std::optional<std::string> write_error;
  std::optional<std::string> open_error;
  std::optional<std::string> refusal;  // a size cap or the disk ended the download
};

// Free space is looked at again after this many bytes: others may be filling
// the disk too, and a body of unannounced length is checked as it grows.
constexpr std::uint64_t kSpaceCheckEvery = std::uint64_t{32} << 20;

std::string too_large_text(const InstallLimits& limits) {
  return "Arşiv çok büyük: " + files::size_text(limits.max_download_bytes) + " sınırını aşıyor";
}

// Refuses when writing `need` more bytes would leave too little free space.
bool space_for(DownloadState& st, std::uint64_t need) {
  if (auto no = files::short_of_space(st.folder.fd, need, st.limits->disk_reserve_bytes)) {
    st.refusal = "Diskte " + *no;
    return false;
  }
  return true;
}

Result<void> open_part(DownloadState& st) {
  if (st.file) return success();
  // The folder is the user's own; O_NOFOLLOW keeps a planted link from
  // redirecting the write anyway.
  int fd = ::open(st.part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(os_error());
  st.file = Fd(fd);
  return success();
}

bool on_download_chunk(void* user, const char* data, size_t len) {
  auto* st = static_cast<DownloadState*>(user);
  if (len > st->limits->max_download_bytes - st->downloaded) {
    st->refusal = too_large_text(*st->limits);
    return false;
  }
  if (st->downloaded + len >= st->next_space_check) {
    st->next_space_check = st->downloaded + len + kSpaceCheckEvery;
    if (!space_for(*st, std::max<std::uint64_t>(len, st->total > st->downloaded ? st->total - st->downloaded : 0)))
      return false;
  }
  if (auto opened = open_part(*st); !opened) {
    st->open_error = opened.error();
    return false;
  }
  if (auto w = write_all(st->file.fd, data, len); !w) {
    st->write_error = w.error();
    return false;
  }
  st->downloaded += len;
  (*st->progress)(st->downloaded, st->total);
  return true;
}

// Also called with the announced length before the first byte of the body:
// an archive announced too large, or larger than the free space, is refused
// before anything is written.
bool on_download_progress(void* user, unsigned long long, unsigned long long total) {
  auto* st = static_cast<DownloadState*>(user);
  st->total = total;
  if (total > st->limits->max_download_bytes) {
    st->refusal = too_large_text(*st->limits);
    return false;
  }
  if (total > 0 && total != st->space_checked_for) {
    st->space_checked_for = total;
    return space_for(*st, total > st->downloaded ? total - st->downloaded : 0);
  }
  return true;
}

pid_t spawn_server(const fs::path& program, const fs::path& log, const std::string& address, std::string& error) {
  Fd logfd(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!logfd) {
    error = os_error();
    return -1;
  }
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "OLLAMA_HOST=", 12) != 0) env.emplace_back(*e);
  env.push_back("OLLAMA_HOST=" + address);
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string prog = program.string();
  std::string serve = "serve";
  char* argv[] = {prog.data(), serve.data(), nullptr};

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, logfd.fd, 1);
  posix_spawn_file_actions_adddup2(&fa, logfd.fd, 2);
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  posix_spawn_file_actions_addchdir_np(&fa, program.parent_path().c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A session of its own: the server outlives the window and its signals.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, prog.c_str(), &fa, &attr, argv, envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    error = os_error(rc);
    return -1;
  }
  return pid;
}

std::string host_port_of(std::string_view origin) {
  auto scheme = origin.find("://");
  if (scheme != std::string_view::npos) origin.remove_prefix(scheme + 3);
  return std::string(origin.substr(0, origin.find('/')));
}

// Clears the busy mark when a step ends, however it ends.
struct BusyGuard {
  InstallerState& st;
  ~BusyGuard() {
    std::lock_guard lock(st.mu);
    st.busy = false;
  }
};

}  // namespace

fs::path default_folder() {
  fs::path data;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') data = x;
  else if (const char* h = std::getenv("HOME"); h && *h) data = fs::path(h) / ".local/share";
  else data = "/nonexistent";
  return data / "com.dovra.morvane" / "ollama";
}

Result<void> make_private_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  if (ec) return fail(ec.message());
  if (::mkdir(folder.c_str(), 0700) < 0 && errno != EEXIST) return fail(os_error());
  struct stat st{};
  if (::lstat(folder.c_str(), &st) < 0) return fail(os_error());
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return fail(folder.string() + ": kullanıcının klasörü değil");
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) < 0) return fail(os_error());
  return success();
}

Result<std::string> sha256_hex(int fd) {
  if (sodium_init() < 0) return fail("libsodium başlatılamadı");
  crypto_hash_sha256_state h;
  crypto_hash_sha256_init(&h);
  std::vector<unsigned char> buf(256 * 1024);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error());
    if (n == 0) break;
    crypto_hash_sha256_update(&h, buf.data(), static_cast<unsigned long long>(n));
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&h, digest);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex);
}

std::optional<std::string> listed_checksum(std::string_view listing, std::string_view name) {
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view line = listing.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t sp = line.find_first_of(" \t");
    if (sp != 64) continue;
    std::string hash(line.substr(0, 64));
    bool hex = true;
    for (char& c : hash) {
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
      hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    }
    if (!hex) continue;
    std::string_view file = line.substr(sp);
    while (!file.empty() && (file.front() == ' ' || file.front() == '\t')) file.remove_prefix(1);
    if (!file.empty() && file.front() == '*') file.remove_prefix(1);  // binary-mode mark
    if (auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    if (file == name) return hash;
  }
  return std::nullopt;
}

Result<std::string> Installer::fetch(const std::function<void(std::uint64_t, std::uint64_t)>& progress) const {
  if (auto made = make_private_folder(settings_.folder); !made) return fail("Dosya oluşturulamadı: " + made.error());
  const fs::path archive = settings_.folder / file_name_of(settings_.archive_url);
  DownloadState st;
  st.part = settings_.folder / "indirme.part";
  st.folder = Fd(::open(settings_.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!st.folder) return fail("Dosya oluşturulamadı: " + os_error());
  st.limits = &settings_.limits;
  st.progress = &progress;
  const http::Streamed s = get_streaming(settings_, on_download_chunk, &st, on_download_progress, &st);
  auto give_up = [&](std::string text) -> Result<std::string> {
    // A partial file is never installed; it is removed so it cannot be mistaken for one.
    st.file.reset();
    ::unlink(st.part.c_str());
    return fail(std::move(text));
  };
  // Why the sink stopped the download, when it did.
  std::optional<std::string> stopped;
  if (st.refusal) stopped = *st.refusal;
  else if (st.open_error) stopped = "Dosya oluşturulamadı: " + *st.open_error;
  else if (st.write_error) stopped = "Dosya yazma hatası: " + *st.write_error;
  const http::StreamTexts texts{"İndirme isteği başarısız: ", "Dosya bulunamadı: HTTP ", "Veri okuma hatası: "};
  if (auto failed = http::failure_of(s, texts, stopped)) return give_up(std::move(failed->text));
  if (auto opened = open_part(st); !opened) return give_up("Dosya oluşturulamadı: " + opened.error());
  if (::fsync(st.file.fd) < 0) return give_up("Dosya yazma hatası: " + os_error());
  st.file.reset();
  if (::rename(st.part.c_str(), archive.c_str()) < 0) return give_up("Dosya yazma hatası: " + os_error());
  return archive.string();
}

Result<std::string> Installer::download(const std::function<void(std::uint64_t, std::uint64_t)>& progress) const {
  {
    std::lock_guard lock(state_->mu);
    if (state_->busy) return fail("İndirme isteği başarısız: indirme ya da kurulum zaten sürüyor");
    state_->busy = true;
    state_->completed.reset();
    state_->verdict.reset();
  }
  BusyGuard guard{*state_};
  auto path = fetch(progress);
  if (!path) return path;
  auto verdict = verify_and_unpack(*path);
  std::lock_guard lock(state_->mu);
  state_->completed = fs::path(*path);
  state_->verdict = std::move(verdict);
  return path;
}

Result<fs::path> Installer::verify_and_unpack(const fs::path& archive) const {
  auto list = get_checksums(settings_.checksums_url, settings_.checksums_https_only);
  if (!list) return list.failure();
  const std::string name = archive.filename().string();
  auto expected = listed_checksum(*list, name);
  if (!expected) return fail("sağlama listesinde " + name + " yok");

  // One descriptor for the hash and the unpacking, so the bytes checked are the bytes unpacked.
  Fd file(::open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file) return fail(os_error());
  auto actual = sha256_hex(file.fd);
  if (!actual) return actual.failure();
  if (*actual != *expected) return fail("SHA-256 sağlama toplamı uyuşmuyor");
  if (::lseek(file.fd, 0, SEEK_SET) < 0) return fail(os_error());

  std::error_code ec;
  const fs::path staging = settings_.folder / "acilan";
  fs::remove_all(staging, ec);
  if (::mkdir(staging.c_str(), 0700) < 0) return fail(os_error());
  if (auto unpacked = unpack_archive(file.fd, staging, settings_.limits); !unpacked) {
    fs::remove_all(staging, ec);
    return unpacked.failure();
  }
  struct stat pst{};
  const fs::path program = staging / "bin" / "ollama";
  if (::lstat(program.c_str(), &pst) < 0 || !S_ISREG(pst.st_mode)) {
    fs::remove_all(staging, ec);
    return fail("arşivde bin/ollama yok");
  }
  return staging;
}

Result<void> Installer::install(std::function<void(int)> on_exit) const {
  std::lock_guard lock(state_->mu);
  if (state_->busy) return fail("Kurulum başlatılamadı: indirme ya da kurulum zaten sürüyor");
  struct stat st{};
  if (!state_->completed || ::lstat(state_->completed->c_str(), &st) < 0 || !S_ISREG(st.st_mode))
    return fail("Kurulum dosyası bulunamadı — önce indir");
  if (state_->server != 0) return fail("Kurulum başlatılamadı: başlatılan sunucu hâlâ çalışıyor");
  const std::string refused = "Kurulum başlatılamadı: ";
  if (!state_->verdict || !*state_->verdict) return fail(refused + (state_->verdict ? state_->verdict->error() : "denetlenmedi"));
  const fs::path staging = state_->verdict->value();
  const fs::path target = install_dir();
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) {
    // The earlier installation steps aside; it is removed after the switch.
    fs::path old = settings_.folder / "eski";
    fs::remove_all(old, ec);
    if (::rename(target.c_str(), old.c_str()) < 0) return fail(refused + os_error());
  }
  if (::rename(staging.c_str(), target.c_str()) < 0) return fail(refused + os_error());
  // Installed once: a second start needs a new download.
  state_->verdict = Result<fs::path>(fail("kurulum zaten yapıldı — yeniden indir"));
  std::string error;
  pid_t pid = spawn_server(target / "bin" / "ollama", log_path(), settings_.server_address, error);
  if (pid < 0) return fail(refused + error);
  state_->server = pid;
  // The server runs detached in its own session; this thread only reaps it,
  // clears the leftovers of an earlier installation, and tells the page when
  // the server ends.
  std::thread([state = state_, p = pid, old = settings_.folder / "eski", on_exit = std::move(on_exit)] {
    std::error_code ignored;
    fs::remove_all(old, ignored);
    int status = 0;
    while (::waitpid(p, &status, 0) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard lock(state->mu);
      if (state->server == p) state->server = 0;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    if (on_exit) on_exit(code);
  }).detach();
  return success();
}

InstallSettings default_install_settings() {
  return InstallSettings{build::kOllamaArchive, build::kOllamaChecksums, default_folder(),
                         host_port_of(build::kOllamaOrigin)};
}

}  // namespace morvane::ollama

namespace morvane::handlers {

Reply download_ollama(const CommandContext& ctx, const ollama::Installer& installer) {
  auto path = installer.download([&ctx](std::uint64_t downloaded, std::uint64_t total) {
    nlohmann::ordered_json p;
    p["downloaded"] = downloaded;
    p["total"] = total;
    try {
      ctx.emit("download_progress", p.dump());
    } catch (...) {
      // A failed event is skipped; the download goes on.
    }
  });
  if (!path) return path.failure();
  return nlohmann::ordered_json(*path);
}

Reply install_ollama(const CommandContext& ctx, const ollama::Installer& installer) {
  auto started = installer.install([emit = ctx.emit, log = installer.log_path().string()](int code) {
    nlohmann::ordered_json p;
    p["code"] = code;
    p["log"] = log;
    try {
      emit("ollama_exited", p.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    } catch (...) {
    }
  });
  if (!started) return started.failure();
  return null_reply();
}

}  // namespace morvane::handlers
