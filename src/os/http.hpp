#pragma once
// Blocking HTTP requests on libcurl, for commands running on worker threads.
// Errors are libcurl's own English texts.
#include <cstddef>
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

// What the answer bodies held in memory take together, across every request
// in flight. Each body has its own limit; many at once (several AI answers
// that never end) are bounded here as well: a body that would take the total
// past the limit fails as a body past its own limit does. Thread-safe.
class BodyBudget {
 public:
  explicit BodyBudget(std::size_t limit) : limit_(limit) {}
  BodyBudget(const BodyBudget&) = delete;
  BodyBudget& operator=(const BodyBudget&) = delete;
  // Takes `n` more bytes; false (and nothing taken) when they do not fit.
  bool take(std::size_t n);
  void give(std::size_t n);
  std::size_t limit() const { return limit_; }
  std::size_t held() const;
  std::size_t peak() const;  // the most held at once so far

 private:
  const std::size_t limit_;
  mutable std::mutex mu_;
  std::size_t held_ = 0;
  std::size_t peak_ = 0;
};

// The program's bound on bodies held at once: four answers of the largest
// size a single one may have.
inline constexpr std::size_t kBodiesHeldBytes = 4 * kDefaultMaxBodyBytes;
// The one budget every request of the program draws its body from.
BodyBudget& body_budget();

// The failure text of a body that did not fit in what the bodies held at once
// may take (its kind is FailureKind::too_large).
std::string bodies_held_too_large_text(std::size_t limit);

struct Request {
  std::string method = "GET";
  std::string url;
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
  // body_budget() while it is held.
  std::size_t max_body_bytes = kDefaultMaxBodyBytes;
  // The same limit for the bytes perform_streaming() hands to its sink, which
  // then keeps them in memory: they are drawn from body_budget() until the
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
  // What the body draws from body_budget(), given back when the last copy of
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
