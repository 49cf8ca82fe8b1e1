#pragma once
// Pulling a model into the local AI server. The server answers with one JSON
// object per line (NDJSON) while it downloads, many lines a second; the lines
// that read as progress records become `pull_progress` events for the page, a
// few a second at most, the newest state always.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/command.hpp"
#include "lib/result.hpp"

namespace morvane::ollama {

// Payload of `pull_progress`: `total` is 1 when the line has none, so the
// page shows a percentage only for a real total.
struct PullProgress {
  std::string status;
  std::uint64_t completed = 0;
  std::uint64_t total = 1;
  nlohmann::ordered_json to_json() const;
};

// What one answer line says: progress, the server's error, or nothing usable.
struct PullLine {
  std::optional<PullProgress> progress;
  std::optional<std::string> error;
};

// Reads one line: a JSON object (white space around it allowed) with a text
// `status` and optional unsigned `completed`/`total`, or an error object with
// a text `error`. Anything else reads as nothing.
PullLine read_pull_line(std::string_view line);

// The longest answer line a pull reads. A progress line is a few hundred
// bytes; an answer that runs on without a line feed is refused here instead of
// growing in memory.
inline constexpr std::size_t kMaxPullLineBytes = 1024 * 1024;

// Cuts a streamed answer into lines. Each chunk is decoded by itself, so a
// character split across two chunks turns into replacement characters (the
// JSON around it still reads). Text after the last line feed is kept until
// more arrives and never becomes a line by itself. Every byte is looked at
// once, however the lines are cut into chunks.
class LineSplitter {
 public:
  // The lines this chunk completed, without their line feeds. Once a line
  // (decoded, finished or not) is longer than kMaxPullLineBytes, it and
  // everything after it are dropped and too_long() holds.
  std::vector<std::string> feed(std::string_view chunk);
  bool too_long() const { return too_long_; }

 private:
  std::string buffer_;  // the unfinished line: never holds a line feed
  bool too_long_ = false;
};

// Where the local AI server is and how long a pull may stall.
struct PullEnv {
  std::string origin;
  long connect_timeout_ms = 10'000;
  // No whole-request time-out: a model of several gigabytes may take long.
  // While it downloads the server reports progress many times a second; the
  // digest check of a large model on a slow disk sends nothing for a few
  // minutes. A pull that sends not one byte in this many seconds has stalled.
  long stall_seconds = 300;
  // The page shows one progress line: it is told at most once in this many
  // milliseconds, however fast the server reports.
  long progress_interval_ms = 250;
};
PullEnv default_pull_env();

// POSTs the pull of `model` to the server and hands its progress to
// `on_progress`: the first line at once, then the newest line once
// `progress_interval_ms` have passed since the last one handed over (also
// while the server is silent), and the newest line not yet handed over before
// the pull returns. A stream that carries the server's error object
// fails with that error, even when the stream then ends normally. An answer
// with a status outside 2xx fails at once, its body unread.
Result<void> pull_model(const PullEnv& env, const std::string& model,
                        const std::function<void(const PullProgress&)>& on_progress);
// The same with the default limits.
Result<void> pull_model(const std::string& origin, const std::string& model,
                        const std::function<void(const PullProgress&)>& on_progress);

}  // namespace morvane::ollama

namespace morvane::handlers {

// `pull_ollama_model`: pulls into the local AI server, emitting `pull_progress`.
Reply pull_ollama_model(const CommandContext& ctx, const ollama::PullEnv& env, std::string model);

}  // namespace morvane::handlers
