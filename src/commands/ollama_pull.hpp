#pragma once
// Pulling a model into the local AI server. The server answers with one JSON
// object per line (NDJSON) while it downloads; every line that reads as a
// progress record becomes one `pull_progress` event for the page.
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

// Decodes bytes as UTF-8, each undecodable sequence becoming U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Cuts a streamed answer into lines. Each chunk is decoded by itself, so a
// character split across two chunks turns into replacement characters (the
// JSON around it still reads). Text after the last line feed is kept until
// more arrives and never becomes a line by itself.
class LineSplitter {
 public:
  // The lines this chunk completed, without their line feeds.
  std::vector<std::string> feed(std::string_view chunk);

 private:
  std::string buffer_;
};

// POSTs the pull of `model` to the server at `origin` and hands every progress
// line to `on_progress` as it arrives. No time-out: a model of several
// gigabytes may take long. A stream that carries the server's error object
// fails with that error, even when the stream then ends normally.
Result<void> pull_model(const std::string& origin, const std::string& model,
                        const std::function<void(const PullProgress&)>& on_progress);

}  // namespace morvane::ollama

namespace morvane::handlers {

// `pull_ollama_model`: pulls into the local AI server, emitting `pull_progress`.
Reply pull_ollama_model(const CommandContext& ctx, std::string model);

}  // namespace morvane::handlers
