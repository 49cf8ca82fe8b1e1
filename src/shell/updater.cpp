/*
 * Finds a newer program file, downloads it and puts it in place of the running one, driven by
 * commands that arrive at `Service::command`. A check stores the manifest in `found_` under a new
 * rid; a download turns that entry into a verified package in a private folder; an install
 * consumes the entry, and a close drops it. `mu_` guards `found_` but is released during network
 * transfers and the package's installation, when the `busy` flag holds the entry instead.
 * `g_folders` separately lists the temporary folders, so that an exit handler can remove what the
 * commands left behind.
 */
#include "shell/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "os/http.hpp"

namespace morvane::updater {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int e) { return std::strerror(e); }

const std::string kUnreadablePackage = "indirilen paket okunamadı: ";
const std::string kUnwritablePackage = "paket yazılamadı: ";
const std::string kUnwritableProgram = "yeni program dosyası yazılamadı: ";
constexpr const char* kPackageTooLarge = "paket izin verilen boyuttan büyük";
constexpr const char* kNoSuchUpdate = "güncelleme bulunamadı — yeniden kontrol et";

// Shared by the manifest and package requests, for an answer that arrived but carried an unwanted
// status.
std::string server_answered(long status) { return "güncelleme sunucusunun yanıtı: " + http::status_text(status); }

// The HTTP layer, reached from here alone.
Result<http::Response> fetch(const http::Request& request, http::SinkFn sink = nullptr, void* sink_user = nullptr,
                    http::ProgressFn progress = nullptr, void* progress_user = nullptr) {
  // With a sink the body is handed over chunk by chunk, as the package needs; without one the
  // caller reads it from the response, as `check` does with the manifest.
  if (sink) return http::perform_streaming(request, sink, sink_user, progress, progress_user);
  return http::perform(request, progress, progress_user);
}

// Owns one descriptor and closes it on scope exit, so the early returns below need no cleanup of
// their own. Copying is deleted because two owners would close the same number twice, possibly
// after it was reused.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Gives up ownership: the destructor then sees -1 and does nothing. Used where the result of
  // `close` itself must be checked.
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// Loops because `write` may take less than it was given: of 65536 bytes it might accept 40960, and
// the next round offers the remaining 24576. Empty data succeeds without a system call.
Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      // Interrupted by a signal before anything was written; the same bytes are offered again.
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return success();
}

// Returns the whole file in memory, so that a caller can verify and then use the very same bytes,
// whatever happens to the path afterwards.
Result<std::string> read_private_file(const std::string& path) {
  // `O_NOFOLLOW` makes the open fail if the last path component is a symbolic link.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.fd < 0) return fail(kUnreadablePackage + errno_text(errno));
  struct stat st {};
  // The type is checked on the open descriptor rather than the path, so the file examined is the
  // file read. Directories, pipes and devices are refused.
  if (fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("indirilen paket normal bir dosya değil");
  std::string out;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(kUnreadablePackage + errno_text(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Download folders still on disk; a package that was never installed does
// not outlive the program.
std::mutex g_folders_mu;
// Guarded by `g_folders_mu`. `make_private_folder` adds a folder and `remove_folder` takes it out
// again.
std::set<std::string> g_folders;

// Runs through `atexit`. Removal errors go into `ec` and are ignored, so one stubborn folder
// neither throws during shutdown nor keeps the others from being tried.
void remove_folders_at_exit() {
  std::lock_guard lock(g_folders_mu);
  for (const auto& f : g_folders) {
    std::error_code ec;
    fs::remove_all(f, ec);
  }
  g_folders.clear();
}

// Callers may pass the empty folder of an update that was not downloaded yet. `Service` can hold
// `mu_` while this takes `g_folders_mu`; code that takes both must keep that order, or two threads
// could deadlock.
void remove_folder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  fs::remove_all(folder, ec);
  std::lock_guard lock(g_folders_mu);
  // Forgotten after the removal, not before: if the program exits in between, the exit handler
  // still knows the folder.
  g_folders.erase(folder);
}

// Manifest and package are fetched https-only: a redirect to anything else
// is not followed and comes back as its own 3xx answer.
constexpr const char* kNotHttpsRedirect = "güncelleme sunucusu https olmayan bir adrese yönlendirdi";
// The `location` header is required, so a 3xx answer without one, such as a plain 304, is reported
// by its status instead.
bool redirected_away(const http::Response& r) { return r.status >= 300 && r.status <= 399 && r.header("location"); }

}  // namespace

// ---- download and install -------------------------------------------------------------

Result<std::string> make_private_folder() {
  // An unset and an empty `TMPDIR` both fall back to /tmp.
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvane-update-XXXXXX";
  // `mkdtemp` replaces the six X in place, so `tmpl` holds the real folder name from here on.
  if (!mkdtemp(tmpl.data())) return fail("indirme klasörü oluşturulamadı: " + errno_text(errno));
  static std::once_flag registered;
  // One registration serves all folders, since the handler walks the whole set. It is made before
  // the folder is recorded.
  std::call_once(registered, [] { std::atexit(remove_folders_at_exit); });
  std::lock_guard lock(g_folders_mu);
  g_folders.insert(tmpl);
  return tmpl;
}

// The file is opened before the request starts, and the response streams into it through two
// callbacks that share `State`. A callback stops the transfer by returning false after leaving its
// reason in `State::error`. The outcome is judged once, after the transfer, and a failure unlinks
// the file.
Result<std::string> download_package(const std::string& url, const std::string& folder, const DownloadEvents& events,
                                     const DownloadLimits& limits) {
  const std::string path = folder + "/package";
  // `O_EXCL` refuses a path that already exists, so a second download needs a fresh folder;
  // `Service::download` makes one per attempt.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.fd < 0) return fail("paket dosyası oluşturulamadı: " + errno_text(errno));

  struct State {
    int fd;
    const DownloadEvents* events;
    std::uint64_t max_bytes;
    std::uint64_t received = 0;
    bool started = false;
    std::optional<std::uint64_t> total;
    std::string error;
    // Called for each chunk but reports once, on the first, with the total known by then, or
    // nothing if no length was announced.
    void start() {
      if (started) return;
      started = true;
      if (events->started) events->started(total);
    }
  } st{fd.fd, &events, limits.max_bytes};

  http::Request req;
  req.url = url;
  req.source = http::Source::updater;
  req.https_only = true;
  req.accept_compressed = false;  // chunk lengths must add up to the announced length
  req.connect_timeout_ms = 30000;
  // A slow but moving download is bounded by speed, not by a total time: no overall timeout is set
  // here, unlike in `check`.
  req.low_speed_limit = limits.low_speed_bytes_per_second;
  req.low_speed_time_s = limits.low_speed_seconds;
  // A captureless lambda; the unary plus turns it into the plain function pointer the HTTP layer
  // takes, and the state travels through `user`.
  auto sink = +[](void* user, const char* data, size_t len) -> bool {
    auto* s = static_cast<State*>(user);
    s->start();
    s->received += len;
    // Counted before writing, so the chunk that crosses the limit is not stored. This also covers
    // answers without an announced length. With a limit of 67108864, exactly that many bytes pass
    // and one more aborts.
    if (s->received > s->max_bytes) {
      s->error = kPackageTooLarge;
      return false;
    }
    if (auto w = write_all(s->fd, std::string_view(data, len)); !w) {
      s->error = kUnwritablePackage + w.error();
      return false;
    }
    if (s->events->progress) s->events->progress(len);
    return true;
  };
  auto progress = +[](void* user, unsigned long long, unsigned long long total) -> bool {
    auto* s = static_cast<State*>(user);
    // A total of 0 means the length is unknown. Once the first chunk has arrived the total is
    // frozen, so the later completeness check uses the same number that "Started" reported.
    if (!s->started && total > 0) s->total = total;
    if (s->total && *s->total > s->max_bytes) {
      s->error = kPackageTooLarge;  // announced: refused before a byte is written
      return false;
    }
    return true;
  };
  Result<http::Response> out = fetch(req, sink, &st, progress, &st);

  std::string error;
  // A reason left by a callback wins over the HTTP layer's own error, which comes second to it
  // when the transfer was stopped from here.
  if (!out.ok()) error = st.error.empty() ? out.error() : st.error;
  else if (redirected_away(*out))
    error = kNotHttpsRedirect;
  else if (out->status < 200 || out->status > 299)
    error = server_answered(out->status);
  else if (st.total && st.received != *st.total)
    error = "paket eksik geldi";
  else if (::fsync(fd.fd) != 0 || ::close(fd.release()) != 0)
    error = kUnwritablePackage + errno_text(errno);
  // `close` is part of the checks above because it can report a late write error. `release` comes
  // with it, so the destructor does not close the descriptor again.
  if (!error.empty()) {
    ::unlink(path.c_str());
    return fail(error);
  }
  return path;
}

// The new file is finished completely (content, mode, sync, close) before the rename. Until that
// last step `executable` is untouched, and a failure only has to remove the temporary file.
Result<void> install_package(const std::string& package_path, std::string_view signature, const PublicKey& key,
                             std::string_view version, const std::string& executable) {
  auto bytes = read_private_file(package_path);
  if (!bytes) return bytes.failure();
  // Verified on the bytes in memory, before anything is created in the program's folder.
  if (auto v = verify_release(*bytes, signature, key, version); !v) return v.failure();

  struct stat target {};
  if (::stat(executable.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
    return fail("program dosyası bulunamadı: " + executable);
  const std::string folder = fs::path(executable).parent_path().string();
  // It must lie in the same folder as the program: a rename is atomic only within one filesystem,
  // and the temporary folder may be on another.
  std::string tmp = folder + "/.morvane-update-XXXXXX";
  Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (fd.fd < 0) return fail("program klasörüne yazılamadı: " + folder + ": " + errno_text(errno));
  // The message is built before the call, so `errno` is read before `unlink` can change it.
  auto abandon = [&](std::string text) {
    ::unlink(tmp.c_str());
    return fail(std::move(text));
  };
  if (auto w = write_all(fd.fd, *bytes); !w) return abandon(kUnwritableProgram + w.error());
  // `mkostemp` creates the file with mode 0600. The old program's permission bits are carried over
  // and the owner's execute bit is added: 0755 stays 0755, 0644 becomes 0744. The sync comes
  // before the rename so that a crash cannot leave the program's name on unwritten data.
  if (::fchmod(fd.fd, (target.st_mode & 07777) | S_IXUSR) != 0 || ::fsync(fd.fd) != 0)
    return abandon(kUnwritableProgram + errno_text(errno));
  if (::close(fd.release()) != 0) return abandon(kUnwritableProgram + errno_text(errno));
  // Replaces the directory entry in one step. The running process keeps its old file open, so it
  // continues undisturbed and the new version starts with the next launch.
  if (::rename(tmp.c_str(), executable.c_str()) != 0)
    return abandon("program dosyası değiştirilemedi: " + executable + ": " + errno_text(errno));
  // The rename itself is durable only once the folder is synced.
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return success();
}

std::string running_executable() {
  char buf[PATH_MAX];
  // `readlink` does not terminate the string, so the path is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  if (path.ends_with(" (deleted)")) return {};  // started from a file that is gone: nothing to replace
  return path;
}

// ---- the plug-in's commands ------------------------------------------------------------

Service::Service(ServiceConfig config) : config_(std::move(config)) {}

// Removes packages that were downloaded but neither installed nor closed.
Service::~Service() {
  for (auto& [rid, f] : found_) remove_folder(f.folder);
}

// Parses the configured key on each call. `check`, `download` and `install` call it first, so a
// missing or malformed key stops them before any request or change of state.
Result<PublicKey> Service::key() const {
  auto key = parse_public_key(config_.public_key);
  // A build without a key refuses every update.
  if (!key && config_.public_key.empty()) return fail("bu derlemede güncellemeler kapalı: " + key.error());
  return key;
}

// `check` is handled first because it alone takes no rid. An unknown name with a valid rid ends in
// the "not supported" failure.
Reply Service::command(std::string_view name, const nlohmann::json& args, const EventEmitter& emit) {
  if (name == "check") return check();
  auto rid_arg = args.find("rid");
  if (rid_arg == args.end() || !rid_arg->is_number_integer()) return fail("updater." + std::string(name) + " needs an integer `rid`");
  const std::int64_t rid = rid_arg->get<std::int64_t>();
  if (name == "download") return download(rid, emit);
  if (name == "install") return install(rid);
  if (name == "close") return close(rid);
  if (name == "download_and_install") {
    Reply d = download(rid, emit);
    // The entry is unlocked between the two steps. If it is closed in that moment, `install` finds
    // no package and fails.
    return d.ok() ? install(rid) : d;
  }
  return fail("updater." + std::string(name) + " is not supported on this platform");
}

// Tries the endpoints in order. A failed request, a redirect away from https or a status other
// than 200 moves on to the next; the first manifest received decides, even when it is malformed or
// offers nothing newer. A null reply means up to date.
Reply Service::check() {
  if (auto k = key(); !k) return fail(k.error());
  // The answer if no endpoint is configured; otherwise each failed endpoint overwrites it and the
  // last one is reported.
  std::string last_error = "güncelleme adresi tanımlanmamış";
  for (const auto& endpoint : config_.endpoints) {
    if (!endpoint.starts_with("https://")) {
      last_error = "güncelleme adresi https değil: " + endpoint;
      continue;
    }
    http::Request req;
    req.url = endpoint;
    req.source = http::Source::updater;
    req.https_only = true;
    req.headers = {{"Accept", "application/json"},
                   {"User-Agent", "MORVANE/" + config_.current_version + " (" + config_.platform + ")"}};
    req.timeout_ms = 30000;
    req.connect_timeout_ms = 15000;
    req.low_speed_limit = 1024;
    req.low_speed_time_s = 15;
    req.max_body_bytes = kManifestMaxBytes;
    Result<http::Response> out = fetch(req);
    if (!out.ok()) {
      last_error = out.error();
      continue;
    }
    if (redirected_away(*out)) {
      last_error = kNotHttpsRedirect;
      continue;
    }
    if (out->status != 200) {
      last_error = server_answered(out->status);
      continue;
    }
    auto manifest = parse_manifest(out->body, config_.platform);
    if (!manifest) return fail(manifest.error());
    auto newer = is_newer(manifest->version, config_.current_version);
    if (!newer) return fail(newer.error());
    if (!*newer) return Reply(nullptr);

    // Taken only now, so a slow server does not block the other commands.
    std::lock_guard lock(mu_);
    // Updates found earlier and never downloaded are forgotten; a downloaded
    // one stays installable from its ready toast.
    std::erase_if(found_, [](const auto& entry) { return !entry.second.busy && entry.second.package.empty(); });
    // Rids count upward and are not reused, so a stale rid from the page cannot reach a newer
    // update.
    const std::int64_t rid = next_rid_++;
    found_[rid] = Found{*manifest, {}, {}, false};
    nlohmann::ordered_json answer{{"rid", rid},
                                  {"version", manifest->version},
                                  {"currentVersion", config_.current_version},
                                  {"date", manifest->pub_date.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(manifest->pub_date)},
                                  {"body", manifest->notes.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(manifest->notes)}};
    return Reply(nlohmann::ordered_json(answer));
  }
  return fail(last_error);
}

std::string download_event(std::int64_t rid, const char* event, nlohmann::ordered_json data) {
  return nlohmann::ordered_json{{"rid", rid}, {"event", event}, {"data", std::move(data)}}.dump();
}

// For example, chunks of 16384 and 1000 with the same rid become one "Progress" of 17384. Empty
// means the two must be delivered separately, which keeps "Started" and "Finished" as they are.
std::optional<std::string> fold_download_events(const std::string& older, const std::string& newer) {
  // Yields the chunk length if the event is a well-formed "Progress", else nothing. Text that is
  // not JSON parses to a discarded value, which is not an object and fails the first test.
  const auto chunk = [](const nlohmann::json& e) -> std::optional<std::uint64_t> {
    if (!e.is_object()) return std::nullopt;
    const auto event = e.find("event"), rid = e.find("rid");
    if (event == e.end() || *event != "Progress" || rid == e.end() || !rid->is_number_integer()) return std::nullopt;
    const auto data = e.find("data");
    if (data == e.end() || !data->is_object()) return std::nullopt;
    const auto length = data->find("chunkLength");
    if (length == data->end() || !length->is_number_unsigned()) return std::nullopt;
    return length->get<std::uint64_t>();
  };
  const auto a = nlohmann::json::parse(older, nullptr, false);
  const auto b = nlohmann::json::parse(newer, nullptr, false);
  const auto ca = chunk(a), cb = chunk(b);
  // The last test asks whether the sum would exceed 64 bits, without computing it. Both rids are
  // known to exist here, because `chunk` required them.
  if (!ca || !cb || a["rid"] != b["rid"] || *cb > UINT64_MAX - *ca) return std::nullopt;
  return download_event(a["rid"].get<std::int64_t>(), "Progress", {{"chunkLength", *ca + *cb}});
}

// Runs in three phases: claim the entry under the lock, download and verify without it, then look
// the entry up again and store the result.
Reply Service::download(std::int64_t rid, const EventEmitter& emit) {
  auto k = key();
  if (!k) return fail(k.error());
  Manifest manifest;
  {
    std::lock_guard lock(mu_);
    auto it = found_.find(rid);
    if (it == found_.end()) return fail(kNoSuchUpdate);
    if (it->second.busy) return fail("bu güncelleme zaten indiriliyor");
    // From here until the last phase, another download or install of this rid is refused and
    // `check` does not erase the entry. Early returns before the last phase would leave it busy
    // for good, so errors are collected in `error`.
    it->second.busy = true;
    // Downloading again discards the earlier package, even if the new attempt then fails.
    remove_folder(it->second.folder);
    it->second.folder.clear();
    it->second.package.clear();
    manifest = it->second.manifest;
  }
  auto send = [&](const char* event, nlohmann::ordered_json data) {
    emit(kDownloadEvent, download_event(rid, event, std::move(data)));
  };
  DownloadEvents events{
      [&](std::optional<std::uint64_t> length) {
        send("Started", {{"contentLength", length ? nlohmann::ordered_json(*length) : nlohmann::ordered_json()}});
      },
      [&](std::size_t chunk) { send("Progress", {{"chunkLength", chunk}}); },
  };

  std::string folder, package, error;
  if (auto f = make_private_folder(); !f) {
    error = f.error();
  } else {
    folder = *f;
    auto p = download_package(manifest.url, folder, events, config_.limits);
    if (!p) error = p.error();
    else package = *p;
  }
  // A package that does not verify, or was signed as another version, is
  // refused here already, and removed.
  if (error.empty()) {
    auto bytes = read_private_file(package);
    if (!bytes) error = bytes.error();
    else if (auto v = verify_release(*bytes, manifest.signature, *k, manifest.version); !v) error = v.error();
  }
  // Sent after verification, so the page does not hear "Finished" for a package that was refused.
  if (error.empty()) send("Finished", nlohmann::ordered_json::object());

  std::lock_guard lock(mu_);
  // The earlier iterator cannot be reused: `close` may have erased the entry meanwhile. In that
  // case the finished package is removed and the command fails.
  auto it = found_.find(rid);
  if (!error.empty() || it == found_.end()) {
    remove_folder(folder);
    if (it != found_.end()) it->second.busy = false;
    return fail(error.empty() ? kNoSuchUpdate : error);
  }
  it->second.busy = false;
  it->second.folder = folder;
  it->second.package = package;
  return Reply(nullptr);
}

// Works on a copy of the entry, so a `close` during the installation can erase the original.
// Installing requires a finished download, and `busy` keeps a second install or a new download
// away from the package.
Reply Service::install(std::int64_t rid) {
  auto k = key();
  if (!k) return fail(k.error());
  Found f;
  {
    std::lock_guard lock(mu_);
    auto it = found_.find(rid);
    if (it == found_.end() || it->second.package.empty() || it->second.busy)
      return fail("güncelleme henüz indirilmedi");
    it->second.busy = true;
    f = it->second;
  }
  Result<void> done = config_.executable.empty()
                          ? Result<void>(fail("program dosyası bilinmiyor"))
                          : install_package(f.package, f.manifest.signature, *k, f.manifest.version, config_.executable);
  // Installed or refused, the update's flow ends here (the page offers no
  // second try): its package goes with it.
  std::lock_guard lock(mu_);
  remove_folder(f.folder);
  // Erasing by rid does nothing if `close` was faster.
  found_.erase(rid);
  if (!done) return fail(done.error());
  return Reply(nullptr);
}

Reply Service::close(std::int64_t rid) {
  std::lock_guard lock(mu_);
  auto it = found_.find(rid);
  // Closing an unknown or already finished update counts as success, so the page may close without
  // knowing its state.
  if (it == found_.end()) return Reply(nullptr);
  // A download or install still running removes its own folder once it finds
  // the update gone.
  if (!it->second.busy) remove_folder(it->second.folder);
  found_.erase(it);
  return Reply(nullptr);
}

}  // namespace morvane::updater
