#pragma once
// Setting up the local AI server on Linux: download the vendor's release
// archive into a folder of the user's own (mode 0700), check its SHA-256
// against the vendor's checksum list fetched over HTTPS, unpack it there
// without letting any entry leave the folder, and start `bin/ollama serve`
// detached. The state of this run (a completed download, a step under way,
// the started server) lives in one `Installer`: the program makes one, in the
// commands' state, and both commands use it.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/command.hpp"
#include "lib/result.hpp"

namespace morvane::ollama {

// What one download and its unpacking may take of the disk. The defaults are
// sized on the vendor's Linux release archive: bin/ollama plus lib/ollama with
// its GPU runtime libraries, about 1.5–2 GB compressed and a few GB (up to
// about 5) unpacked, with nearly every byte in a few hundred shared libraries
// and their version links. Each figure leaves room for the archive to grow
// about twice over, and stops a hostile or broken one long before the disk is
// full.
struct InstallLimits {
  // Twice the largest release archive so far.
  std::uint64_t max_download_bytes = std::uint64_t{4} << 30;
  // About three times the largest unpacked tree so far.
  std::uint64_t max_unpacked_bytes = std::uint64_t{16} << 30;
  // Unpacked bytes per archive byte. Machine code packs to about a third of
  // its size, so the real archive stays under 5; a run of zeros packs a
  // thousand to one and more, which is what an archive bomb is made of.
  std::uint64_t max_unpacked_ratio = 20;
  // Entries, and the folders their paths make: the real archive has a few
  // hundred of both.
  std::uint64_t max_entries = 10000;
  // Room left free on the disk for the rest of the system: a download or an
  // unpacking that would leave less is refused before it writes.
  std::uint64_t disk_reserve_bytes = std::uint64_t{512} << 20;
};

struct InstallSettings {
  std::string archive_url;    // the release archive (.tar.zst or .tgz)
  std::string checksums_url;  // the release's sha256sum list
  std::filesystem::path folder;  // private folder for the download and the installation
  std::string server_address;    // host:port the started server listens on (OLLAMA_HOST)
  // A download that moves no byte for this many seconds fails, so a stalled
  // transfer does not hold the install box forever.
  long stall_seconds = 60;
  bool checksums_https_only = true;
  // Slower than this many bytes a second for `stall_seconds` also fails: a
  // host that trickles a byte now and then must not hold the box for days.
  long low_speed_bytes = 1024;
  long connect_timeout_ms = 30000;
  InstallLimits limits;
};

// The program's folder for the local AI server under the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share).
std::filesystem::path default_folder();

// Makes `folder` (and missing parents) and checks it is a real directory of
// this user with mode 0700.
Result<void> make_private_folder(const std::filesystem::path& folder);

// The SHA-256 of `fd` from its current offset to the end, lower-case hex.
Result<std::string> sha256_hex(int fd);

// The hash a `sha256sum` listing gives for the file named `name` (compared by
// its last path segment), lower-case; nothing when it is not listed.
std::optional<std::string> listed_checksum(std::string_view listing, std::string_view name);

// Unpacks the tar archive (gzip, zstd or plain) read from `fd` into the
// existing empty folder `dest`. Absolute paths, "..", links whose target
// is absolute, climbs above `dest` or climbs after a name (which may itself
// be a link), hard links to anything but a file, paths through links and
// special files are refused, and so is an archive that unpacks past `limits`
// or the disk's free space; the caller removes `dest` after a refusal.
Result<void> unpack_archive(int fd, const std::filesystem::path& dest, const InstallLimits& limits = {});

// What a run knows; shared with the thread that waits for the started server.
struct InstallerState {
  std::mutex mu;
  bool busy = false;  // a download or an installation is under way
  // The archive this run downloaded completely, and what its check found: the
  // unpacked folder, or why it may not be installed.
  std::optional<std::filesystem::path> completed;
  std::optional<Result<std::filesystem::path>> verdict;
  pid_t server = 0;  // the started server while it runs
};

// Its settings never change and the run's state is locked inside, so one
// installer may be used through a const reference from any thread (and a
// copy shares the run of the original).
class Installer {
 public:
  explicit Installer(InstallSettings settings)
      : settings_(std::move(settings)), state_(std::make_shared<InstallerState>()) {}

  // Downloads the archive; `progress(downloaded, total)` after every chunk
  // (total 0 while the length is unknown). Answers the archive's path. A
  // complete archive is then checked against the checksum list and unpacked
  // into a staging folder here, on the download's worker thread, so that the
  // installation itself is short; a failed check is kept for `install`.
  Result<std::string> download(const std::function<void(std::uint64_t, std::uint64_t)>& progress) const;

  // Installs the download completed in this run when its check passed, and
  // starts the server. `on_exit(status)` runs on a helper thread when the
  // started process ends (the exit code, or 128 + the signal).
  Result<void> install(std::function<void(int status)> on_exit) const;

  // The log file of the started server.
  std::filesystem::path log_path() const { return settings_.folder / "sunucu.log"; }
  std::filesystem::path install_dir() const { return settings_.folder / "kurulum"; }

 private:
  Result<std::string> fetch(const std::function<void(std::uint64_t, std::uint64_t)>& progress) const;
  Result<std::filesystem::path> verify_and_unpack(const std::filesystem::path& archive) const;

  InstallSettings settings_;
  std::shared_ptr<InstallerState> state_;
};

// The build's archive, checksum list and server address, and the user's
// folder (`default_folder()`): the settings of the program's installer.
InstallSettings default_install_settings();

}  // namespace morvane::ollama

namespace morvane::handlers {

// `download_ollama`: emits `download_progress` and answers the archive's path.
Reply download_ollama(const CommandContext& ctx, const ollama::Installer& installer);
// `install_ollama`: answers null once the server process has started; when it
// ends later, `ollama_exited` {code, log} reaches the page.
Reply install_ollama(const CommandContext& ctx, const ollama::Installer& installer);

}  // namespace morvane::handlers
