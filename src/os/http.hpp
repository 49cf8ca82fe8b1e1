#pragma once
// Blocking HTTP requests on libcurl, for commands running on worker threads.
// Errors are libcurl's own English texts.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/result.hpp"

namespace morvane::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The longest answer body read into memory unless a request says otherwise:
// an answer that never ends must not take the program's memory with it.
inline constexpr std::size_t kDefaultMaxBodyBytes = 16u * 1024 * 1024;

// The failure text of an answer body longer than `limit` bytes (its kind is
// FailureKind::too_large).
std::string body_too_large_text(std::size_t limit);

// The kind of server a request talks to. Answer bodies held in memory are
// drawn from a share of the program's memory by kind: the outside servers the
// user points the program at (the local AI server and its set-up, the custom
// AI address, the news feed) draw from one share, the platform, the account
// service and the updater from another that the first can never take.
// `updater` stays last: the budget counts the kinds by it.
enum class Source { local_ai, custom_ai, news, platform, account, updater };

// What the answer bodies held in memory take together, across every request
// in flight of the sources that draw from it. Each body has its own limit;
// many at once (several AI answers that never end) are bounded here as well:
// a body that would take past its source's limit, or into the room the other
// sources keep, fails as a body past its own limit does. Each source may hold
// `source_limit` bytes while the others hold nothing, and each keeps `kept`
// bytes (room for one whole answer) that the others cannot take: however many
// of one source's answers stall, the others still read theirs. Thread-safe.
class BodyBudget {
 public:
  BodyBudget(std::size_t source_limit, std::size_t kept, std::initializer_list<Source> sources);
  BodyBudget(const BodyBudget&) = delete;
  BodyBudget& operator=(const BodyBudget&) = delete;
  // Takes `n` more bytes for `source`; false (and nothing taken) when they do
  // not fit, or the source does not draw from this budget.
  bool take(Source source, std::size_t n);
  void give(Source source, std::size_t n);
  std::size_t source_limit() const { return source_limit_; }
  std::size_t limit() const { return limit_; }  // of all its sources together
  std::size_t held() const;                     // by all its sources
  std::size_t held(Source source) const;        // by one
  std::size_t peak() const;                     // the most held at once so far

 private:
  static constexpr std::size_t kSources = static_cast<std::size_t>(Source::updater) + 1;
  const std::size_t source_limit_;
  const std::size_t kept_;
  std::size_t limit_ = 0;
  std::array<bool, kSources> member_{};
  mutable std::mutex mu_;
  std::array<std::size_t, kSources> held_by_{};
  std::size_t held_ = 0;
  std::size_t peak_ = 0;
};

// What the bodies of one source may take at once: four answers of the largest
// size a single one may have. Each other source of its share keeps one; so a
// share of three sources holds 96 MB at most, and the program's two shares
// 192 MB.
inline constexpr std::size_t kBodiesHeldBytes = 4 * kDefaultMaxBodyBytes;
inline constexpr std::size_t kBodyKeptBytes = kDefaultMaxBodyBytes;
// The share `source` draws its bodies from.
BodyBudget& body_budget(Source source);

// The failure text of a body that did not fit in what the bodies held at once
// may take (its kind is FailureKind::too_large).
std::string bodies_held_too_large_text(std::size_t limit);

struct Request {
  std::string method = "GET";
  std::string url;
  // Whose share its body draws from. Every caller names its own; one that
  // does not is counted with the news feed, so it can never take the share of
  // the platform, the account service and the updater.
  Source source = Source::news;
  Headers headers;
  std::optional<std::string> body;
  long timeout_ms = 0;          // whole request; 0: none
  long connect_timeout_ms = 0;  // 0: libcurl's default
  bool follow_redirects = true;  // at most 10 in a row, http and https only
  // Redirects that leave the request's origin (scheme, host, port) are not
  // followed: the 3xx answer is returned as it is. For requests that carry a
  // credential.
  bool same_origin_redirects_only = false;
  // https alone, for the request and for every redirect: a redirect to any
  // other scheme is not followed, and its 3xx answer is returned as it is
  // (without its body). For downloads whose answer must not travel in clear.
  bool https_only = false;
  bool accept_compressed = true;
  // Keep cookies for this one request's life (across its redirects), never beyond.
  bool cookie_engine = false;
  // Abort when fewer than `low_speed_limit` bytes a second arrive for
  // `low_speed_time_s` seconds; 0: no such limit.
  long low_speed_limit = 0;
  long low_speed_time_s = 0;
  // The longest body perform() collects; a longer answer fails with
  // body_too_large_text(). 0: no limit. Either way the body is drawn from
  // body_budget(source) while it is held.
  std::size_t max_body_bytes = kDefaultMaxBodyBytes;
  // The same limit for the bytes perform_streaming() hands to its sink, which
  // then keeps them in memory: they are drawn from body_budget(source) until the
  // response goes. 0 (the default): the sink bounds what it keeps (downloads
  // to a file), and nothing is drawn.
  std::size_t max_streamed_bytes = 0;
  // End the transfer as soon as the head of a final answer with a status
  // outside 2xx has arrived (1xx and a redirect naming a Location go on as
  // usual): the answer comes back with its status and headers and an empty
  // body, which is never read, so an error body that never ends cannot hold
  // the request.
  bool skip_error_body = false;
};

struct Response {
  // What the body draws from its budget, given back when the last copy of
  // the response goes, after the body (declared first, so destroyed last).
  std::shared_ptr<void> held;
  long status = 0;
  std::string body;
  Headers headers;  // names in lower case
  std::optional<std::string> header(std::string_view name) const;
};

// Progress of a download: bytes so far and the total (0 when unknown). Return
// false to abort the transfer. It is called once with the announced total
// before the first chunk of the body reaches a sink.
using ProgressFn = bool (*)(void* user, unsigned long long now, unsigned long long total);

// The answer, or libcurl's error text. `head_status`, when given, receives
// the status of an answer whose head had arrived before the transfer failed
// (0 when nothing arrived), so callers can tell a request that was never
// answered from a body that could not be read.
Result<Response> perform(const Request& request, ProgressFn progress = nullptr, void* progress_user = nullptr,
                         long* head_status = nullptr);

// Streams the body to `sink` as it arrives instead of collecting it (response.body stays empty).
using SinkFn = bool (*)(void* user, const char* data, size_t len);
Result<Response> perform_streaming(const Request& request, SinkFn sink, void* sink_user, ProgressFn progress = nullptr,
                                   void* progress_user = nullptr, long* head_status = nullptr);

// What a streamed request came to, for callers that keep nothing of the
// answer but its body (downloads, progress streams).
struct Streamed {
  bool answered = false;  // a head arrived
  long status = 0;        // the final answer's, or that of the head that arrived before the transfer failed
  std::optional<std::string> transport_error;  // the client's text when the transfer failed, before or after the head
};
// perform_streaming() with its result and head status read as one outcome.
Streamed stream(const Request& request, SinkFn sink, void* sink_user, ProgressFn progress = nullptr,
                void* progress_user = nullptr);

// How a caller words the failures of a streamed request. Each text is followed
// by the client's error text, `refused` by the status with its reason phrase.
struct StreamTexts {
  std::string_view unanswered;  // no head arrived
  std::string_view refused;     // a status outside 2xx
  std::string_view broken;      // the transfer failed after a 2xx head
};
// The failure of a streamed request, in this order: no answer; a status
// outside 2xx; `own`, the caller's reason (its sink stopped the transfer, or
// the stream itself carried an error), which explains a broken transfer
// better than the client's text; a transfer broken after the head. Nothing
// when the request completed.
std::optional<Failure> failure_of(const Streamed& outcome, const StreamTexts& texts,
                                  const std::optional<std::string>& own = std::nullopt);

// "scheme://host[:port]" of an absolute URL, lower-cased; empty when it has none.
std::string origin_of(std::string_view url);

// The standard reason phrase of a status ("Not Found"), or "<unknown status code>".
std::string reason_phrase(long status);
// "404 Not Found" — a status with its reason phrase, as error texts print it.
std::string status_text(long status);

// Percent-encodes every byte except A-Z a-z 0-9 - . _ ~ (upper-case hex).
std::string percent_encode(std::string_view text);

}  // namespace morvane::http
