#include "shell/updater.hpp"

#include <fcntl.h>
#include <sodium.h>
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

// ---- the HTTP layer, reached from here alone ---------------------------------------

Result<http::Response> fetch(const http::Request& request, http::SinkFn sink = nullptr, void* sink_user = nullptr,
                    http::ProgressFn progress = nullptr, void* progress_user = nullptr) {
  if (sink) return http::perform_streaming(request, sink, sink_user, progress, progress_user);
  return http::perform(request, progress, progress_user);
}

// ---- small helpers -----------------------------------------------------------------------

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool identifier_chars(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

std::optional<std::uint64_t> numeric(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0') || s.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  return v;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    auto at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// The lines of a minisign file, given as its text or in base64.
std::optional<std::vector<std::string>> minisign_lines(std::string_view given) {
  std::string text;
  if (given.starts_with("untrusted comment:")) {
    text = std::string(given);
  } else {
    auto decoded = base64_decode(given);
    if (!decoded) return std::nullopt;
    text = std::move(*decoded);
  }
  std::vector<std::string> lines;
  for (auto line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string hex_id(const unsigned char* id) {
  // minisign prints the key id as a little-endian number.
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int i = 7; i >= 0; --i) {
    out += digits[id[i] >> 4];
    out += digits[id[i] & 15];
  }
  return out;
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return success();
}

Result<std::string> read_private_file(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.fd < 0) return fail("the downloaded package cannot be read: " + errno_text(errno));
  struct stat st {};
  if (fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("the downloaded package is not a regular file");
  std::string out;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("the downloaded package cannot be read: " + errno_text(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

// ---- versions -------------------------------------------------------------------

Result<Version> parse_version(std::string_view text) {
  const auto bad = [&] { return fail("not a semantic version: \"" + std::string(text) + "\""); };
  std::string_view core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    for (auto id : split(core.substr(plus + 1), '.'))
      if (!identifier_chars(id)) return bad();
    core = core.substr(0, plus);
  }
  Version v;
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    for (auto id : split(core.substr(dash + 1), '.')) {
      if (!identifier_chars(id) || (all_digits(id) && !numeric(id))) return bad();
      v.pre.emplace_back(id);
    }
    core = core.substr(0, dash);
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) return bad();
  auto ma = numeric(parts[0]), mi = numeric(parts[1]), pa = numeric(parts[2]);
  if (!ma || !mi || !pa) return bad();
  v.major = *ma;
  v.minor = *mi;
  v.patch = *pa;
  return v;
}

int compare(const Version& a, const Version& b) {
  auto cmp = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const bool an = all_digits(a.pre[i]), bn = all_digits(b.pre[i]);
    int c = 0;
    if (an && bn) c = cmp(*numeric(a.pre[i]), *numeric(b.pre[i]));
    else if (an != bn) c = an ? -1 : 1;  // numeric identifiers rank lower
    else c = a.pre[i] < b.pre[i] ? -1 : (a.pre[i] > b.pre[i] ? 1 : 0);
    if (c) return c;
  }
  return cmp(a.pre.size(), b.pre.size());
}

Result<bool> is_newer(std::string_view candidate, std::string_view current) {
  auto c = parse_version(candidate);
  if (!c) return c.failure();
  auto r = parse_version(current);
  if (!r) return r.failure();
  return compare(*c, *r) > 0;
}

// ---- manifest -------------------------------------------------------------------

std::string platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

Result<Manifest> parse_manifest(std::string_view json_text, std::string_view platform) {
  const auto j = nlohmann::json::parse(json_text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("the update manifest is not a JSON object");
  auto text = [&](const nlohmann::json& o, const char* key) -> std::optional<std::string> {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  Manifest m;
  auto version = text(j, "version");
  if (!version) return fail("the update manifest has no \"version\"");
  if (auto v = parse_version(*version); !v) return v.failure();
  m.version = *version;
  m.notes = text(j, "notes").value_or("");
  m.pub_date = text(j, "pub_date").value_or("");
  auto platforms = j.find("platforms");
  if (platforms == j.end() || !platforms->is_object()) return fail("the update manifest has no \"platforms\"");
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object())
    return fail("the update manifest has no package for " + std::string(platform));
  auto url = text(*entry, "url");
  auto signature = text(*entry, "signature");
  if (!url || !signature || signature->empty()) return fail("the package entry for " + std::string(platform) + " needs a \"url\" and a \"signature\"");
  if (!url->starts_with("https://")) return fail("the package address is not https: " + *url);
  m.url = *url;
  m.signature = *signature;
  return m;
}

// ---- signatures (minisign) ---------------------------------------------------------------

Result<PublicKey> parse_public_key(std::string_view configured) {
  if (configured.empty()) return fail("no update public key is configured in this build");
  std::optional<std::string> line;
  if (auto lines = minisign_lines(configured); lines && lines->size() >= 2 && lines->at(0).starts_with("untrusted comment:"))
    line = lines->at(1);
  else
    line = std::string(configured);  // the bare key line
  auto raw = base64_decode(*line);
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return fail("the update public key is not a minisign public key");
  PublicKey k;
  std::memcpy(k.key_id.data(), raw->data() + 2, 8);
  std::memcpy(k.key.data(), raw->data() + 10, 32);
  return k;
}

Result<std::string> verify(std::string_view data, std::string_view signature, const PublicKey& key) {
  auto lines = minisign_lines(signature);
  if (!lines || lines->size() < 4 || !lines->at(0).starts_with("untrusted comment:") ||
      !lines->at(2).starts_with("trusted comment: "))
    return fail("the signature is not a minisign signature");
  auto sig = base64_decode(lines->at(1));
  auto global = base64_decode(lines->at(3));
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return fail("the signature is not a minisign signature");
  const std::string alg = sig->substr(0, 2);
  if (alg != "Ed" && alg != "ED") return fail("unsupported signature algorithm");
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data());
  if (std::memcmp(sig_bytes + 2, key.key_id.data(), 8) != 0)
    return fail("the package was signed with another key (" + hex_id(sig_bytes + 2) + ", expected " +
                hex_id(key.key_id.data()) + ")");

  std::string message;
  if (alg == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    message.assign(reinterpret_cast<char*>(digest), sizeof digest);
  } else {
    message.assign(data);
  }
  if (crypto_sign_verify_detached(sig_bytes + 10, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.key.data()) != 0)
    return fail("the package's signature does not verify");

  // The trusted comment is signed together with the signature itself.
  std::string comment = lines->at(2).substr(std::string_view("trusted comment: ").size());
  const std::string signed_comment = sig->substr(10, 64) + comment;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0)
    return fail("the signature's trusted comment does not verify");
  return comment;
}

Result<void> verify_release(std::string_view data, std::string_view signature, const PublicKey& key,
                            std::string_view version) {
  auto comment = verify(data, signature, key);
  if (!comment) return comment.failure();
  // Every "version" field the publisher signed must name the offered version.
  bool named = false;
  for (auto field : split(*comment, '\t')) {
    if (!field.starts_with("version:")) continue;
    const std::string_view signed_version = field.substr(std::string_view("version:").size());
    if (signed_version != version)
      return fail("imzalı sürüm (" + std::string(signed_version) + ") bildirilen sürümle (" + std::string(version) +
                  ") uyuşmuyor");
    named = true;
  }
  if (!named) return fail("imzada sürüm bilgisi yok");
  return success();
}

// ---- download and install -------------------------------------------------------------

namespace {

// Download folders still on disk; a package that was never installed does
// not outlive the program.
std::mutex g_folders_mu;
std::set<std::string> g_folders;

void remove_folders_at_exit() {
  std::lock_guard lock(g_folders_mu);
  for (const auto& f : g_folders) {
    std::error_code ec;
    fs::remove_all(f, ec);
  }
  g_folders.clear();
}

void remove_folder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  fs::remove_all(folder, ec);
  std::lock_guard lock(g_folders_mu);
  g_folders.erase(folder);
}

// Manifest and package are fetched https-only: a redirect to anything else
// is not followed and comes back as its own 3xx answer.
constexpr const char* kNotHttpsRedirect = "güncelleme sunucusu https olmayan bir adrese yönlendirdi";
bool redirected_away(const http::Response& r) { return r.status >= 300 && r.status <= 399 && r.header("location"); }

}  // namespace

Result<std::string> make_private_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvane-update-XXXXXX";
  if (!mkdtemp(tmpl.data())) return fail("no private download folder: " + errno_text(errno));
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(remove_folders_at_exit); });
  std::lock_guard lock(g_folders_mu);
  g_folders.insert(tmpl);
  return tmpl;
}

Result<std::string> download_package(const std::string& url, const std::string& folder, const DownloadEvents& events,
                                     const DownloadLimits& limits) {
  const std::string path = folder + "/package";
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.fd < 0) return fail("the package file cannot be created: " + errno_text(errno));

  struct State {
    int fd;
    const DownloadEvents* events;
    std::uint64_t max_bytes;
    std::uint64_t received = 0;
    bool started = false;
    std::optional<std::uint64_t> total;
    std::string error;
    void start() {
      if (started) return;
      started = true;
      if (events->started) events->started(total);
    }
  } st{fd.fd, &events, limits.max_bytes};

  http::Request req;
  req.url = url;
  req.https_only = true;
  req.accept_compressed = false;  // chunk lengths must add up to the announced length
  req.connect_timeout_ms = 30000;
  req.low_speed_limit = limits.low_speed_bytes_per_second;
  req.low_speed_time_s = limits.low_speed_seconds;
  auto sink = +[](void* user, const char* data, size_t len) -> bool {
    auto* s = static_cast<State*>(user);
    s->start();
    s->received += len;
    if (s->received > s->max_bytes) {
      s->error = "the package is larger than allowed";
      return false;
    }
    if (auto w = write_all(s->fd, std::string_view(data, len)); !w) {
      s->error = "the package cannot be written: " + w.error();
      return false;
    }
    if (s->events->progress) s->events->progress(len);
    return true;
  };
  auto progress = +[](void* user, unsigned long long, unsigned long long total) -> bool {
    auto* s = static_cast<State*>(user);
    if (!s->started && total > 0) s->total = total;
    if (s->total && *s->total > s->max_bytes) {
      s->error = "the package is larger than allowed";  // announced: refused before a byte is written
      return false;
    }
    return true;
  };
  Result<http::Response> out = fetch(req, sink, &st, progress, &st);

  std::string error;
  if (!out.ok()) error = st.error.empty() ? out.error() : st.error;
  else if (redirected_away(*out))
    error = kNotHttpsRedirect;
  else if (out->status < 200 || out->status > 299)
    error = "the update server answered " + http::status_text(out->status);
  else if (st.total && st.received != *st.total)
    error = "the package arrived incomplete";
  else if (::fsync(fd.fd) != 0 || ::close(fd.release()) != 0)
    error = "the package cannot be written: " + errno_text(errno);
  if (!error.empty()) {
    ::unlink(path.c_str());
    return fail(error);
  }
  return path;
}

Result<void> install_package(const std::string& package_path, std::string_view signature, const PublicKey& key,
                             std::string_view version, const std::string& executable) {
  auto bytes = read_private_file(package_path);
  if (!bytes) return bytes.failure();
  if (auto v = verify_release(*bytes, signature, key, version); !v) return v.failure();

  struct stat target {};
  if (::stat(executable.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
    return fail("the program file " + executable + " cannot be found");
  const std::string folder = fs::path(executable).parent_path().string();
  std::string tmp = folder + "/.morvane-update-XXXXXX";
  Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (fd.fd < 0) return fail("cannot write in the program's folder " + folder + ": " + errno_text(errno));
  auto abandon = [&](std::string text) {
    ::unlink(tmp.c_str());
    return fail(std::move(text));
  };
  if (auto w = write_all(fd.fd, *bytes); !w) return abandon("cannot write the new program file: " + w.error());
  if (::fchmod(fd.fd, (target.st_mode & 07777) | S_IXUSR) != 0 || ::fsync(fd.fd) != 0)
    return abandon("cannot write the new program file: " + errno_text(errno));
  if (::close(fd.release()) != 0) return abandon("cannot write the new program file: " + errno_text(errno));
  if (::rename(tmp.c_str(), executable.c_str()) != 0)
    return abandon("cannot replace " + executable + ": " + errno_text(errno));
  // The rename itself is durable only once the folder is synced.
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return success();
}

std::string running_executable() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  if (path.ends_with(" (deleted)")) return {};  // started from a file that is gone: nothing to replace
  return path;
}

// ---- the plug-in's commands ------------------------------------------------------------

Service::Service(ServiceConfig config) : config_(std::move(config)) {}

Service::~Service() {
  for (auto& [rid, f] : found_) remove_folder(f.folder);
}

Result<PublicKey> Service::key() const {
  if (config_.public_key.empty()) return fail("updates are switched off in this build: no update public key is configured");
  return parse_public_key(config_.public_key);
}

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
    return d.ok() ? install(rid) : d;
  }
  return fail("updater." + std::string(name) + " is not supported on this platform");
}

Reply Service::check() {
  if (auto k = key(); !k) return fail(k.error());
  std::string last_error = "no update endpoint is configured";
  for (const auto& endpoint : config_.endpoints) {
    if (!endpoint.starts_with("https://")) {
      last_error = "the update endpoint is not https: " + endpoint;
      continue;
    }
    http::Request req;
    req.url = endpoint;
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
      last_error = "the update server answered " + http::status_text(out->status);
      continue;
    }
    auto manifest = parse_manifest(out->body, config_.platform);
    if (!manifest) return fail(manifest.error());
    auto newer = is_newer(manifest->version, config_.current_version);
    if (!newer) return fail(newer.error());
    if (!*newer) return Reply(nullptr);

    std::lock_guard lock(mu_);
    // Updates found earlier and never downloaded are forgotten; a downloaded
    // one stays installable from its ready toast.
    std::erase_if(found_, [](const auto& entry) { return !entry.second.busy && entry.second.package.empty(); });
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

Reply Service::download(std::int64_t rid, const EventEmitter& emit) {
  auto k = key();
  if (!k) return fail(k.error());
  Manifest manifest;
  {
    std::lock_guard lock(mu_);
    auto it = found_.find(rid);
    if (it == found_.end()) return fail("no such update: check again");
    if (it->second.busy) return fail("this update is already being downloaded");
    it->second.busy = true;
    remove_folder(it->second.folder);
    it->second.folder.clear();
    it->second.package.clear();
    manifest = it->second.manifest;
  }
  auto send = [&](const char* event, nlohmann::ordered_json data) {
    emit(kDownloadEvent, nlohmann::ordered_json{{"rid", rid}, {"event", event}, {"data", std::move(data)}}.dump());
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
  if (error.empty()) send("Finished", nlohmann::ordered_json::object());

  std::lock_guard lock(mu_);
  auto it = found_.find(rid);
  if (!error.empty() || it == found_.end()) {
    remove_folder(folder);
    if (it != found_.end()) it->second.busy = false;
    return fail(error.empty() ? "no such update: check again" : error);
  }
  it->second.busy = false;
  it->second.folder = folder;
  it->second.package = package;
  return Reply(nullptr);
}

Reply Service::install(std::int64_t rid) {
  auto k = key();
  if (!k) return fail(k.error());
  Found f;
  {
    std::lock_guard lock(mu_);
    auto it = found_.find(rid);
    if (it == found_.end() || it->second.package.empty() || it->second.busy)
      return fail("the update has not been downloaded");
    it->second.busy = true;
    f = it->second;
  }
  Result<void> done = config_.executable.empty()
                          ? Result<void>(fail("the program file is not known"))
                          : install_package(f.package, f.manifest.signature, *k, f.manifest.version, config_.executable);
  // Installed or refused, the update's flow ends here (the page offers no
  // second try): its package goes with it.
  std::lock_guard lock(mu_);
  remove_folder(f.folder);
  found_.erase(rid);
  if (!done) return fail(done.error());
  return Reply(nullptr);
}

Reply Service::close(std::int64_t rid) {
  std::lock_guard lock(mu_);
  auto it = found_.find(rid);
  if (it == found_.end()) return Reply(nullptr);
  // A download or install still running removes its own folder once it finds
  // the update gone.
  if (!it->second.busy) remove_folder(it->second.folder);
  found_.erase(it);
  return Reply(nullptr);
}

}  // namespace morvane::updater
