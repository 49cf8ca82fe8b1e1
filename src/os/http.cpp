/*
 * Runs blocking libcurl requests and bounds the memory their answers take. perform and
 * perform_streaming each fill a Transfer and hand it to run, which sets up a fresh handle; libcurl
 * then calls on_header, on_body and on_progress with that Transfer. A callback stops the transfer
 * through its return value and leaves the reason in a flag, which run reads afterwards to tell an
 * answer from a failure. Collected bodies, and streamed ones under a limit, are drawn from one of
 * two process-wide BodyBudgets through a BodyHold that the Response keeps alive. stream and
 * failure_of reduce a streamed result to one outcome and one error text.
 */
#include "os/http.hpp"

#include <curl/curl.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "build_config.hpp"
#include "lib/text.hpp"

namespace morvane::http {
namespace {

// Answer bodies, and the texts and replies made of them, are large blocks.
// By default the allocator raises its threshold for separate mappings to the
// size of the first such block freed, and from then on keeps the freed blocks
// in its arenas (one per worker thread that held an answer), so a few large
// answers leave the program that much larger for good. With the threshold
// fixed, every block this large is a mapping of its own, given back to the
// system when it is freed.
constexpr int kOwnMappingBytes = 1024 * 1024;

// Called at the start of run, on whichever thread comes first; call_once makes the other threads
// wait until both calls are done, so no handle is created before libcurl is set up.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

// What one body draws from its source's budget, given back when it goes.
struct BodyHold {
  // Must be set before the first draw. The destructor reads it only when bytes is above 0, which
  // takes a successful draw.
  BodyBudget* budget = nullptr;
  Source source = Source::news;
  std::size_t bytes = 0;
  bool refused = false;  // the budget had no room for the body
  BodyHold() = default;
  BodyHold(const BodyHold&) = delete;
  BodyHold& operator=(const BodyHold&) = delete;
  ~BodyHold() {
    if (bytes > 0) budget->give(source, bytes);
  }
  // Adds to what is already held, so callers pass just the increase. A refusal leaves bytes
  // unchanged, and the refused flag stays set so that run can name the cause.
  bool draw(std::size_t n) {
    if (!budget->take(source, n)) {
      refused = true;
      return false;
    }
    bytes += n;
    return true;
  }
};

// The state libcurl's callbacks share with run for one request. It holds bare pointers into run's
// own response and BodyHold, so it is of use only while run is executing. A null sink means the
// body is collected into `body`.
struct Transfer {
  CURL* curl = nullptr;
  bool body_seen = false;
  std::string* body = nullptr;
  SinkFn sink = nullptr;
  void* sink_user = nullptr;
  Headers* headers = nullptr;
  ProgressFn progress = nullptr;
  void* progress_user = nullptr;
  std::size_t limit = 0;  // 0: none
  std::size_t received = 0;
  bool too_large = false;
  bool skip_error_body = false;
  bool stopped_at_head = false;  // skip_error_body ended the transfer
  BodyHold* hold = nullptr;
};

// libcurl's write callback. Returning anything other than the chunk's length makes
// curl_easy_perform fail with a write error, so each `return 0` here is a deliberate stop.
size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  if (!t->body_seen) {
    t->body_seen = true;
    curl_off_t total = -1;
    // Announces the total before any byte is handled, so a caller can refuse a download by its
    // size. A Content-Length of 5000 is reported as (0, 5000); libcurl gives -1 for an unknown
    // length, which is passed on as 0.
    if (t->progress && curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) == CURLE_OK &&
        !t->progress(t->progress_user, 0, total > 0 ? static_cast<unsigned long long>(total) : 0))
      return 0;
  }
  t->received += len;
  // A body of exactly `limit` bytes passes; the chunk that takes the count to limit + 1 or beyond
  // ends the transfer, and none of that chunk is kept.
  if (t->limit > 0 && t->received > t->limit) {
    t->too_large = true;
    return 0;  // ends the transfer
  }
  if (t->sink) {
    // A sink under a limit keeps what it is handed.
    if (t->limit > 0 && !t->hold->draw(len)) return 0;
    return t->sink(t->sink_user, data, len) ? len : 0;
  }
  // The body's buffer is drawn from the budget before it grows, doubling as
  // the string itself would, but never past the body's own limit.
  std::string& body = *t->body;
  const std::size_t need = body.size() + len;
  if (need > body.capacity()) {
    std::size_t want = std::max(need, body.capacity() * 2);
    // Doubling must not overshoot the limit: with a capacity of 10 MiB, a limit of 16 MiB and a
    // need just above 10, want drops from 20 to 16 MiB. The inner max keeps want from falling
    // below need.
    if (t->limit > 0) want = std::min(want, std::max(need, t->limit));
    // Only the difference to what is already drawn is taken: growing from 4 to 8 MiB draws 4 more.
    // The draw comes before reserve, so a refused body never allocates the larger buffer.
    if (want > t->hold->bytes && !t->hold->draw(want - t->hold->bytes)) return 0;
    body.reserve(want);
  }
  body.append(data, len);
  return len;
}

// libcurl's header callback, called once per header line, including the status line and the blank
// line that ends a head. As in on_body, returning less than len ends the transfer.
size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  std::string_view line(data, len);
  if (line.starts_with("HTTP/")) {
    t->headers->clear();  // a new answer (after a redirect or 100-continue)
    return len;
  }
  if (t->skip_error_body && (line == "\r\n" || line == "\n")) {  // the end of a head
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    // The blank line comes after all the fields, so Location is already in the list, its name
    // lower-cased below. A 302 with Location goes on, while a 304 without one, or a 404, stops
    // here.
    const bool redirect = code >= 300 && code <= 399 &&
                          std::any_of(t->headers->begin(), t->headers->end(),
                                      [](const auto& h) { return h.first == "location"; });
    if (code > 299 && !redirect) {
      t->stopped_at_head = true;
      return 0;  // ends the transfer before the body
    }
    return len;
  }
  auto colon = line.find(':');
  // Lines without a colon, such as the blank one ending a head, are accepted but not stored;
  // returning 0 for them would abort the request.
  if (colon == std::string_view::npos) return len;
  std::string name = ascii_lower(std::string(line.substr(0, colon)));
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
  // Repeated fields are kept as separate entries in arrival order, not merged.
  t->headers->emplace_back(std::move(name), std::string(value));
  return len;
}

// libcurl's progress callback, with the opposite sense to ProgressFn: nonzero aborts here, so the
// caller's true becomes 0. The two unnamed arguments are the upload counts. Until the length is
// known, total is 0.
int on_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->progress) return 0;
  return t->progress(t->progress_user, static_cast<unsigned long long>(now), static_cast<unsigned long long>(total)) ? 0 : 1;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
// A text libcurl allocated.
struct CurlText {
  // libcurl writes its pointer here through &text. Copying is deleted because two owners would
  // free the same text twice; freeing a null text does nothing.
  char* text = nullptr;
  CurlText() = default;
  CurlText(const CurlText&) = delete;
  CurlText& operator=(const CurlText&) = delete;
  ~CurlText() { curl_free(text); }
};

// Performs one request with its redirects and turns libcurl's result into a Response or a failure.
// Some nonzero result codes still count as answers: a refused redirect away from https, and an
// error answer cut off after its head.
Result<Response> run(const Request& req, Transfer& t, long* head_status) {
  global_init();
  // Cleared first and filled in only when the transfer fails; after a success the status is in the
  // Response and this stays 0.
  if (head_status) *head_status = 0;
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return fail(curl_easy_strerror(CURLE_FAILED_INIT));
  CURL* curl = handle.get();
  // Declared before the response, so it is given back after the body is freed.
  auto hold = std::make_shared<BodyHold>();
  hold->budget = &body_budget(req.source);
  hold->source = req.source;
  Response resp;
  // The response shares ownership of the hold, so the drawn bytes outlive this function on
  // success; on a failure both owners go at the return and the budget gets them back.
  resp.held = hold;
  t.hold = hold.get();
  t.curl = curl;
  // A streamed request is bounded by its own field, whose 0 means that on_body neither counts
  // against a limit nor draws from the budget.
  t.limit = t.sink ? req.max_streamed_bytes : req.max_body_bytes;
  t.skip_error_body = req.skip_error_body;
  t.body = &resp.body;
  t.headers = &resp.headers;
  char errbuf[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(curl, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  // Requests run on several threads, and without this libcurl may use signals for timeouts, which
  // is unsuitable in a threaded program.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const char* protocols = req.https_only ? "https" : "http,https";
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  if (req.accept_compressed) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  if (req.cookie_engine) curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  if (req.timeout_ms > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, req.timeout_ms);
  if (req.connect_timeout_ms > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, req.connect_timeout_ms);
  if (req.low_speed_limit > 0 && req.low_speed_time_s > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, req.low_speed_limit);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, req.low_speed_time_s);
  }
  if (t.progress) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  }
  if constexpr (build::kTestProfile) {
    // Test builds trust the CA the test run made for the loopback fakes.
    if (const char* ca = std::getenv("MORVANE_TEST_CA"); ca && *ca) curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
  }
  // libcurl can limit redirects by scheme and number but not by origin, so same-origin requests
  // turn its own following off and use the loop below.
  const bool follow = req.follow_redirects && !req.same_origin_redirects_only;
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);

  if (req.method == "GET" && !req.body) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (req.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  if (req.body) {
    // libcurl keeps this pointer instead of copying the bytes, so the request's body must stay
    // unchanged until the last perform. The explicit size allows zero bytes within the body.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, req.body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
  }
  std::unique_ptr<curl_slist, SlistDeleter> list;
  auto append = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    // curl_slist_append returns the list's head, usually the pointer already owned, so ownership
    // is released before reset; otherwise reset would free the very list it is given. On null the
    // old list is untouched and still owned.
    if (grown) {
      (void)list.release();
      list.reset(grown);
    }
  };
  bool has_expect = false;
  for (const auto& [k, v] : req.headers) {
    append(k + ": " + v);
    if (ascii_lower(k) == "expect") has_expect = true;
  }
  // A name with nothing after the colon tells libcurl to leave that header out. Otherwise it may
  // add "Expect: 100-continue" to larger uploads and wait for the server's go-ahead before sending
  // the body.
  if (!has_expect) append("Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());

  std::string current = req.url;
  CURLcode rc = curl_easy_perform(curl);
  // Same-origin redirects only: follow them one by one, refusing to leave the origin.
  for (int hops = 0; rc == CURLE_OK && req.follow_redirects && req.same_origin_redirects_only && hops < 10; ++hops) {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    char* next = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
    // REDIRECT_URL is the absolute address libcurl would have gone to. Leaving the loop here, or
    // after ten hops, keeps rc at CURLE_OK, so the last 3xx is returned as an ordinary answer
    // rather than as a failure.
    if (code < 300 || code > 399 || !next || origin_of(next) != origin_of(current)) break;
    // Copied at once, because the text belongs to the handle and the next perform may replace it.
    current = next;
    // clear() keeps the buffer's capacity, so the bytes drawn for it still match and the next
    // answer reuses them. Resetting received applies the limit to each answer on its own, not to
    // the sum of the hops.
    resp.body.clear();
    t.received = 0;
    curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
    // A 303, and a 301 or 302 after a POST, continue as a GET without the body; any other
    // redirect, such as a 307, repeats the method and body. The custom verb has to be removed too,
    // as it would override the GET.
    if (code == 303 || ((code == 301 || code == 302) && req.method == "POST")) {
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    rc = curl_easy_perform(curl);
  }
  if (rc == CURLE_UNSUPPORTED_PROTOCOL && req.https_only) {
    // A redirect away from https: libcurl refused to follow it, and the
    // redirect's own answer (status and headers, its body unread) is what came.
    long redirects = 0;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
    // A count of 0 means the request's own URL had a refused scheme; there is no answer to return
    // then, and the error path below reports it.
    if (redirects > 0) {
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &resp.status);
      resp.body.clear();
      return resp;
    }
  }
  // on_header ended this transfer on purpose, so the write error in rc stands for a complete
  // answer without its body: a 404 comes back as a Response with status 404.
  if (rc != CURLE_OK && t.stopped_at_head) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &resp.status);
    resp.body.clear();
    return resp;
  }
  if (rc != CURLE_OK) {
    if (head_status) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, head_status);
    // A refused budget and an overlong body both reach rc as the same write error, so the flags
    // are checked before libcurl's text. A stop by the caller's sink or progress function has no
    // flag here and gets libcurl's text.
    if (hold->refused) return fail(bodies_held_too_large_text(hold->budget->source_limit()), FailureKind::too_large);
    if (t.too_large) return fail(body_too_large_text(t.limit), FailureKind::too_large);
    return fail(errbuf[0] ? errbuf : curl_easy_strerror(rc));
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &resp.status);
  return resp;
}

}  // namespace

Streamed stream(const Request& request, SinkFn sink, void* sink_user, ProgressFn progress, void* progress_user) {
  long head_status = 0;
  auto out = perform_streaming(request, sink, sink_user, progress, progress_user, &head_status);
  Streamed s;
  if (out.ok()) {
    s.answered = true;
    s.status = out->status;
  } else {
    s.transport_error = out.error();
    s.status = head_status;
    // A status of 0 means no head arrived. If the connection breaks after a 200 head, the outcome
    // is answered with status 200 and has a transport error as well.
    s.answered = head_status != 0;
  }
  return s;
}

std::optional<Failure> failure_of(const Streamed& outcome, const StreamTexts& texts,
                                  const std::optional<std::string>& own) {
  if (!outcome.answered) return fail(std::string(texts.unanswered) + outcome.transport_error.value_or(""));
  // Tested before `own` and the transport error, so a 500 whose body also broke off is reported by
  // its status.
  if (outcome.status < 200 || outcome.status > 299)
    return fail(std::string(texts.refused) + status_text(outcome.status));
  if (own) return fail(*own);
  if (outcome.transport_error) return fail(std::string(texts.broken) + *outcome.transport_error);
  return std::nullopt;
}

namespace {
std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  // Whole mebibytes are shortened: 16777216 gives "16 MB", while 1500 gives "1500 bayt".
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MB" : std::to_string(bytes) + " bayt";
}
}  // namespace

std::string body_too_large_text(std::size_t limit) { return "cevap " + size_text(limit) + " sınırını aşıyor"; }

std::string bodies_held_too_large_text(std::size_t limit) {
  return "aynı anda okunan cevaplar " + size_text(limit) + " sınırını aşıyor";
}

BodyBudget::BodyBudget(std::size_t source_limit, std::size_t kept, std::initializer_list<Source> sources)
    : source_limit_(source_limit), kept_(kept) {
  for (Source s : sources) member_[static_cast<std::size_t>(s)] = true;
  // One source alone reaches its limit with the others' room still kept.
  const auto members = static_cast<std::size_t>(std::count(member_.begin(), member_.end(), true));
  // With the program's values and three sources this is 64 + 2 * 16 = 96 MiB. The test for 0
  // members keeps the unsigned subtraction from wrapping around.
  limit_ = source_limit_ + kept_ * (members > 0 ? members - 1 : 0);
}

bool BodyBudget::take(Source source, std::size_t n) {
  const auto at = static_cast<std::size_t>(source);
  // member_ is written only in the constructor, so it can be read before taking the lock.
  if (at >= kSources || !member_[at]) return false;
  std::lock_guard lock(mu_);
  // The room the other sources keep and do not use yet is not free: so no
  // source ever holds more than its limit, nor takes another's room.
  std::size_t kept_for_others = 0;
  for (std::size_t i = 0; i < kSources; ++i)
    if (member_[i] && i != at && held_by_[i] < kept_) kept_for_others += kept_ - held_by_[i];
  // Example with a 96 MiB limit: if local_ai holds 64 and the others nothing, news sees 64 plus
  // custom_ai's unused 16, so 80 are taken and 16 are left for it. Local_ai itself sees 64 + 32 =
  // 96 and gets nothing more.
  const std::size_t taken = held_ + kept_for_others;
  // Written as a subtraction so that a huge n cannot overflow a sum; the first test guarantees
  // that limit_ - taken does not wrap.
  if (taken > limit_ || n > limit_ - taken) return false;
  held_ += n;
  held_by_[at] += n;
  peak_ = std::max(peak_, held_);
  return true;
}

void BodyBudget::give(Source source, std::size_t n) {
  const auto at = static_cast<std::size_t>(source);
  if (at >= kSources) return;
  std::lock_guard lock(mu_);
  // Capped at what the source holds, so the unsigned counters cannot wrap below zero. The same n
  // leaves both counters, which keeps held_ equal to the sum of held_by_.
  n = std::min(n, held_by_[at]);
  held_by_[at] -= n;
  held_ -= n;
}

std::size_t BodyBudget::held() const {
  std::lock_guard lock(mu_);
  return held_;
}

std::size_t BodyBudget::held(Source source) const {
  const auto at = static_cast<std::size_t>(source);
  std::lock_guard lock(mu_);
  return at < kSources ? held_by_[at] : 0;
}

std::size_t BodyBudget::peak() const {
  std::lock_guard lock(mu_);
  return peak_;
}

BodyBudget& body_budget(Source source) {
  // The outside servers the user chooses, and those the program cannot work
  // without: however the first stall, the second keep their own room.
  static BodyBudget outside(kBodiesHeldBytes, kBodyKeptBytes, {Source::local_ai, Source::custom_ai, Source::news});
  static BodyBudget services(kBodiesHeldBytes, kBodyKeptBytes, {Source::platform, Source::account, Source::updater});
  switch (source) {
    case Source::platform:
    case Source::account:
    case Source::updater: return services;
    case Source::local_ai:
    case Source::custom_ai:
    case Source::news: break;
  }
  return outside;
}

std::optional<std::string> Response::header(std::string_view name) const {
  // Only the wanted name is lower-cased, since on_header stores names that way already. With
  // repeated fields the first one is returned.
  const std::string want = ascii_lower(std::string(name));
  for (const auto& [k, v] : headers)
    if (k == want) return v;
  return std::nullopt;
}

Result<Response> perform(const Request& request, ProgressFn progress, void* progress_user, long* head_status) {
  Transfer t;
  t.progress = progress;
  t.progress_user = progress_user;
  return run(request, t, head_status);
}

Result<Response> perform_streaming(const Request& request, SinkFn sink, void* sink_user, ProgressFn progress,
                                   void* progress_user, long* head_status) {
  Transfer t;
  t.sink = sink;
  t.sink_user = sink_user;
  t.progress = progress;
  t.progress_user = progress_user;
  return run(request, t, head_status);
}

std::string origin_of(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  std::string out;
  if (u && curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK) {
    CurlText scheme, host, port;
    curl_url_get(u.get(), CURLUPART_SCHEME, &scheme.text, 0);
    curl_url_get(u.get(), CURLUPART_HOST, &host.text, 0);
    curl_url_get(u.get(), CURLUPART_PORT, &port.text, CURLU_DEFAULT_PORT);
    if (scheme.text && host.text)
      out = ascii_lower(std::string(scheme.text) + "://" + host.text + ":" + (port.text ? port.text : ""));
  }
  return out;
}

std::string reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    // Reached by codes without a case, such as 299 or 306, and by 0.
    default: return "<unknown status code>";
  }
}

std::string status_text(long status) { return std::to_string(status) + " " + reason_phrase(status); }

std::string percent_encode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // The byte must be unsigned: a negative char would shift to a negative index into hex. Each byte
  // is encoded by itself, so a space becomes "%20" and the two UTF-8 bytes of "ş" become "%C5%9F".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace morvane::http
