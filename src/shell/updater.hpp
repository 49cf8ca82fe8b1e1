#pragma once
// Self-update: an https manifest names the newest version and, per platform,
// where its program file lies and its minisign signature (updater_release.hpp
// reads and checks those). Only a strictly newer version counts; the file is
// streamed to a private file, checked against the configured public key and
// against the version its publisher signed, and installed by writing it
// beside the running executable and renaming it over that file. Manifest and
// package travel over https alone, redirects included.
//
// `Service` keeps the updates found and downloaded between the page's calls.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/command.hpp"
#include "lib/result.hpp"
#include "shell/updater_release.hpp"

namespace morvane::updater {

// ---- download and install -------------------------------------------------------------

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
};

struct DownloadLimits {
  long low_speed_bytes_per_second = 1024;  // slower than this …
  long low_speed_seconds = 30;             // … for this long aborts the download
  // The package is the program file, about 1.5 MB stripped: 64 MB leaves it
  // room to grow and still stops an endless answer long before the disk fills.
  std::uint64_t max_bytes = 64ull << 20;
};

// The manifest is a few hundred bytes of JSON.
inline constexpr std::size_t kManifestMaxBytes = 1u << 20;

// A private folder (0700) for downloads, under the temporary folder.
Result<std::string> make_private_folder();

// Streams `url` (https, and so every redirect it takes) into a new file
// `folder`/package, created exclusively with mode 0600. On failure nothing is
// left behind. Returns the file's path.
Result<std::string> download_package(const std::string& url, const std::string& folder, const DownloadEvents& events,
                                     const DownloadLimits& limits = {});

// Reads the downloaded package, checks its signature and signed version
// again on exactly the bytes it is about to write, writes them to a new file
// beside `executable` and renames that over `executable` (file and folder
// synced). On any failure `executable` is left as it was and no stray file
// remains.
Result<void> install_package(const std::string& package_path, std::string_view signature, const PublicKey& key,
                             std::string_view version, const std::string& executable);

// The path of the running program's file, read once at start-up (after an
// update has replaced the file, /proc/self/exe names the old, deleted one);
// empty when it cannot be known.
std::string running_executable();

// ---- the plug-in's commands ------------------------------------------------------------

struct ServiceConfig {
  std::string current_version;
  std::vector<std::string> endpoints;
  std::string public_key;  // empty: every update is refused
  std::string executable;  // the file an install replaces
  std::string platform = platform_key();
  DownloadLimits limits;
};

// The event that carries a download's "Started", "Progress" and "Finished" to the page.
inline constexpr const char* kDownloadEvent = "updater://download";

// The payload of a download's event: {"rid":…,"event":…,"data":…}.
std::string download_event(std::int64_t rid, const char* event, nlohmann::ordered_json data);

// Two of the download events, the waiting `older` and `newer`, as one: two
// "Progress" reports of one download are one report of both chunks, since
// the page adds the chunk lengths up. Nothing for any other pair.
std::optional<std::string> fold_download_events(const std::string& older, const std::string& newer);

class Service {
 public:
  explicit Service(ServiceConfig config);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // `check`, `download` {rid}, `install` {rid}, `download_and_install` {rid},
  // and `close` {rid}: the page no longer wants the update. A downloaded
  // package lives only until its update is installed, refused or closed.
  // Blocking: run it off the main thread.
  Reply command(std::string_view name, const nlohmann::json& args, const EventEmitter& emit);

 private:
  struct Found {
    Manifest manifest;
    std::string folder;   // private download folder, once downloading
    std::string package;  // the verified file, once downloaded
    bool busy = false;
  };
  Reply check();
  Reply download(std::int64_t rid, const EventEmitter& emit);
  Reply install(std::int64_t rid);
  Reply close(std::int64_t rid);
  Result<PublicKey> key() const;

  ServiceConfig config_;
  std::mutex mu_;
  std::int64_t next_rid_ = 1;
  std::map<std::int64_t, Found> found_;
};

}  // namespace morvane::updater
