/*
 * Merges answers and events into one deque that a drain empties, then turns what was taken into
 * scripts. answer() and event() share the mutex and drain_pending_, so the first push accepted
 * after a take() returns schedule and later ones return queued. Events wait as name and payload,
 * which is what lets event() fold them; their JavaScript is written only in take(). join_scripts
 * works on the resulting list and touches no queue state.
 */
#include "shell/page_queue.hpp"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "shell/updater.hpp"

namespace morvane {

EventRules program_event_rules() {
  // A report that carries the sender's whole state: only the newest matters.
  const auto newest = [](const std::string&, const std::string& newer) -> std::optional<std::string> { return newer; };
  // The empty fold leaves every ollama_exited an entry of its own.
  return {
      {"pull_progress", {false, newest}},
      {"download_progress", {false, newest}},
      {"ollama_exited", {true, {}}},
      {updater::kDownloadEvent, {true, &updater::fold_download_events}},
  };
}

// The caller must hold mu_ and have added its entry.
PageQueue::Pushed PageQueue::queued_locked() {
  const Pushed out = drain_pending_ ? Pushed::queued : Pushed::schedule;
  drain_pending_ = true;
  return out;
}

// Answers count in neither events_ nor bytes_, so waiting answers never cause an event to be
// refused.
PageQueue::Pushed PageQueue::answer(std::string script) {
  std::lock_guard lock(mu_);
  entries_.push_back(Entry{false, {}, std::move(script)});
  return queued_locked();
}

PageQueue::Pushed PageQueue::event(const std::string& name, std::string payload) {
  bool first_refusal = false;
  Pushed out;
  {
    std::lock_guard lock(mu_);
    const auto rule = limits_.rules.find(name);
    const bool kept = rule != limits_.rules.end() && rule->second.kept;
    if (rule != limits_.rules.end() && rule->second.fold) {
      for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (!it->is_event || it->name != name) continue;
        auto folded = rule->second.fold(it->text, payload);
        if (!folded) continue;
        // The folded event takes the newer one's place: behind whatever came before it.
        bytes_ -= it->text.size();
        --events_;
        // A reverse iterator's base() is one element further on, so next(it).base() is the entry
        // `it` refers to.
        entries_.erase(std::next(it).base());
        payload = std::move(*folded);
        break;
      }
    }
    // Kept events count too, so bytes_ can pass max_bytes; the clamp then leaves 0 instead of a
    // wrapped, huge remainder. With 5 MiB waiting of 4 allowed, an ordinary event with any payload
    // is refused.
    if (!kept && (events_ >= limits_.max_events ||
                  payload.size() > limits_.max_bytes - std::min(bytes_, limits_.max_bytes))) {
      first_refusal = refused_++ == 0;
      out = Pushed::refused;
    } else {
      bytes_ += payload.size();
      ++events_;
      entries_.push_back(Entry{true, name, std::move(payload)});
      out = queued_locked();
    }
  }
  if (first_refusal)
    std::fprintf(stderr, "morvane: the page takes no events for now; dropping \"%s\" and those after it\n",
                 name.c_str());
  return out;
}

std::vector<std::string> PageQueue::take() {
  std::deque<Entry> taken;
  std::size_t refused = 0;
  {
    std::lock_guard lock(mu_);
    // Taking the whole deque keeps the lock short: the scripts are built after its release.
    std::swap(taken, entries_);
    events_ = 0;
    bytes_ = 0;
    drain_pending_ = false;
    std::swap(refused, refused_);
  }
  if (refused > 0) std::fprintf(stderr, "morvane: %zu events to the page were dropped\n", refused);
  std::vector<std::string> scripts;
  scripts.reserve(taken.size());
  for (auto& e : taken) scripts.push_back(e.is_event ? event_script(e.name, e.text) : std::move(e.text));
  return scripts;
}

std::size_t PageQueue::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

std::size_t PageQueue::bytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

// The payload goes in unquoted as a JavaScript expression, so it must already be valid JSON. A
// page without __MORVANE_EMIT__ ignores the script.
std::string event_script(std::string_view name, std::string_view payload) {
  const std::string quoted =
      nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(payload.size() + quoted.size() + 64);
  out.append("window.__MORVANE_EMIT__ && window.__MORVANE_EMIT__(").append(quoted).append(",").append(payload).append(");");
  return out;
}

namespace {

// Around each script of a joined one. The line break ends a comment the
// script may end with; what throws is reported as the page's own errors are.
constexpr std::string_view kOpen = "try{";
constexpr std::string_view kClose = "\n}catch(e){console.error(e)}\n";

}  // namespace

std::vector<std::string> join_scripts(std::vector<std::string> scripts, std::size_t max_bytes) {
  std::vector<std::string> pieces;
  std::size_t first = 0;  // the first script of the piece being gathered
  std::size_t size = 0;   // its joined size so far
  const auto close_piece = [&](std::size_t end) {
    if (end == first) return;
    if (end - first == 1) {
      pieces.push_back(std::move(scripts[first]));
    } else {
      std::string joined;
      joined.reserve(size);
      for (std::size_t i = first; i < end; ++i) joined.append(kOpen).append(scripts[i]).append(kClose);
      pieces.push_back(std::move(joined));
    }
    first = end;
    size = 0;
  };
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const std::size_t guarded = kOpen.size() + scripts[i].size() + kClose.size();
    // The wrapper adds 33 bytes, so two 20-byte scripts need 106 and do not share a piece of 100.
    // The i > first test keeps an oversized script from closing an empty piece; it gets one of its
    // own.
    if (i > first && size + guarded > max_bytes) close_piece(i);
    size += guarded;
  }
  close_piece(scripts.size());
  return pieces;
}

}  // namespace morvane
