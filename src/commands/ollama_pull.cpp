#include "commands/ollama_pull.hpp"

#include <chrono>

#include "build_config.hpp"
#include "lib/text.hpp"
#include "os/http.hpp"

namespace morvane::ollama {
namespace {

// The one HTTP call of this file: the body goes to `sink` chunk by chunk.
http::Streamed post_streaming(const PullEnv& env, const std::string& body, http::SinkFn sink,
                              http::ProgressFn tick, void* user) {
  http::Request req;
  req.method = "POST";
  req.url = env.origin + "/api/pull";
  req.source = http::Source::local_ai;
  req.headers = {{"Content-Type", "application/json"}};
  req.body = body;
  req.connect_timeout_ms = env.connect_timeout_ms;
  req.low_speed_limit = 1;
  req.low_speed_time_s = env.stall_seconds;
  // An error answer is told by its status alone: its body, which may never
  // end, is neither waited for nor read as progress.
  req.skip_error_body = true;
  // No cap on the whole stream (it lasts as long as the download and nothing
  // of it is kept); the splitter bounds the one line it holds.
  return http::stream(req, sink, user, tick, user);
}

bool unsigned_or_absent(const nlohmann::json& obj, const char* key, std::optional<std::uint64_t>& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return true;
}

// Hands progress on at the pace the page can use: the newest state counts,
// those between two hand-overs are dropped.
class Coalescer {
 public:
  Coalescer(const std::function<void(const PullProgress&)>& out, std::chrono::milliseconds interval)
      : out_(out), interval_(interval) {}
  void offer(PullProgress p) {
    pending_ = std::move(p);
    if (!sent_any_ || due()) flush();
  }
  void tick() {
    if (pending_ && due()) flush();
  }
  void flush() {
    if (!pending_) return;
    sent_any_ = true;
    last_ = std::chrono::steady_clock::now();
    PullProgress p = std::move(*pending_);
    pending_.reset();
    out_(p);
  }

 private:
  bool due() const { return std::chrono::steady_clock::now() - last_ >= interval_; }
  const std::function<void(const PullProgress&)>& out_;
  std::chrono::milliseconds interval_;
  std::optional<PullProgress> pending_;
  std::chrono::steady_clock::time_point last_{};
  bool sent_any_ = false;
};

struct PullState {
  LineSplitter splitter;
  Coalescer* progress = nullptr;
  std::optional<std::string> server_error;
};

bool on_chunk(void* user, const char* data, size_t len) {
  auto* st = static_cast<PullState*>(user);
  for (const auto& line : st->splitter.feed(std::string_view(data, len))) {
    PullLine read = read_pull_line(line);
    if (read.error && !st->server_error) st->server_error = std::move(read.error);
    if (read.progress) st->progress->offer(std::move(*read.progress));
  }
  return !st->splitter.too_long();
}

// Called by the client about once a second while nothing arrives: a state
// held back before a long silence (the digest check) still reaches the page.
bool on_tick(void* user, unsigned long long, unsigned long long) {
  static_cast<PullState*>(user)->progress->tick();
  return true;
}

}  // namespace

nlohmann::ordered_json PullProgress::to_json() const {
  nlohmann::ordered_json j;
  j["status"] = status;
  j["completed"] = completed;
  j["total"] = total;
  return j;
}

PullLine read_pull_line(std::string_view line) {
  PullLine out;
  auto j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return out;
  if (auto e = j.find("error"); e != j.end() && e->is_string()) {
    out.error = e->get<std::string>();
    return out;
  }
  auto s = j.find("status");
  if (s == j.end() || !s->is_string()) return out;
  std::optional<std::uint64_t> completed, total;
  if (!unsigned_or_absent(j, "completed", completed) || !unsigned_or_absent(j, "total", total)) return out;
  out.progress = PullProgress{s->get<std::string>(), completed.value_or(0), total.value_or(1)};
  return out;
}

std::vector<std::string> LineSplitter::feed(std::string_view chunk) {
  std::vector<std::string> lines;
  if (too_long_) return lines;
  // The buffer holds no line feed: only the new text is searched.
  size_t start = 0;
  size_t from = buffer_.size();
  buffer_ += utf8_lossy(chunk);
  for (size_t nl; (nl = buffer_.find('\n', from)) != std::string::npos; start = from = nl + 1) {
    if (nl - start > kMaxPullLineBytes) {
      too_long_ = true;
      break;
    }
    lines.emplace_back(buffer_, start, nl - start);
  }
  if (too_long_ || buffer_.size() - start > kMaxPullLineBytes) {
    too_long_ = true;
    buffer_ = std::string();
    return lines;
  }
  buffer_.erase(0, start);
  return lines;
}

PullEnv default_pull_env() { return PullEnv{build::kOllamaOrigin}; }

Result<void> pull_model(const PullEnv& env, const std::string& model,
                        const std::function<void(const PullProgress&)>& on_progress) {
  nlohmann::json body;
  body["name"] = model;
  Coalescer progress(on_progress, std::chrono::milliseconds(env.progress_interval_ms));
  PullState st;
  st.progress = &progress;
  const http::Streamed a = post_streaming(env, body.dump(), on_chunk, on_tick, &st);
  // The last state goes out before the pull's answer, whatever the answer is.
  progress.flush();
  // The server's own error explains a broken stream better than the transport's text.
  std::optional<std::string> own;
  if (st.server_error) own = "Model çekme hatası: " + *st.server_error;
  else if (st.splitter.too_long())
    own = "Stream okuma hatası: satır " + std::to_string(kMaxPullLineBytes / (1024 * 1024)) +
          " MB sınırını aşıyor";
  const http::StreamTexts texts{"Ollama'ya bağlanılamadı: ", "Model çekme hatası: HTTP ", "Stream okuma hatası: "};
  if (auto failed = http::failure_of(a, texts, own)) return *failed;
  return success();
}

Result<void> pull_model(const std::string& origin, const std::string& model,
                        const std::function<void(const PullProgress&)>& on_progress) {
  return pull_model(PullEnv{origin}, model, on_progress);
}

}  // namespace morvane::ollama

namespace morvane::handlers {

Reply pull_ollama_model(const CommandContext& ctx, const ollama::PullEnv& env, std::string model) {
  auto done = ollama::pull_model(env, model, [&ctx](const ollama::PullProgress& p) {
    try {
      ctx.emit("pull_progress", p.to_json().dump());
    } catch (...) {
      // A failed event is skipped; the pull goes on.
    }
  });
  if (!done) return done.failure();
  return null_reply();
}

}  // namespace morvane::handlers
