/*
 * Tests a model pull from the raw bytes of the stream up to the events and the answer the page
 * gets. The first two tests feed text chunks to a LineSplitter, one passing the lines on to
 * read_pull_line, with no network in between. The server tests run the pull against a LocalServer
 * whose chunked body comes from a provider lambda, called again and again until it ends the body
 * or returns false. The provider's position sits behind a shared_ptr, so copies of the lambda
 * share one counter. Events are collected by a callback and compared as JSON text after the pull
 * has returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/ollama_pull.hpp"
#include "local_server.hpp"
#include "test_time.hpp"

using morvane::ollama::LineSplitter;
using morvane::ollama::PullProgress;
using morvane::ollama::read_pull_line;
using test_support::LocalServer;

namespace {

// One splitter takes all the chunks, so a line begun in one chunk can end in a later one. Nothing
// is flushed at the end: text still waiting for its line feed is missing from the result, and the
// cases without a final line feed rely on that.
std::vector<std::string> split_all(const std::vector<std::string>& chunks) {
  LineSplitter s;
  std::vector<std::string> out;
  for (const auto& c : chunks)
    for (auto& l : s.feed(c)) out.push_back(std::move(l));
  return out;
}

// The progress events the chunks give, as compact JSON, and the first server error.
struct Events {
  std::vector<std::string> progress;
  // Stays empty while no line has carried an error.
  std::string error;
};
Events events_of(const std::vector<std::string>& chunks) {
  Events e;
  for (const auto& line : split_all(chunks)) {
    // A line can give progress, an error or neither. One that gives neither leaves no trace here,
    // and that is how the cases below see that it was skipped.
    auto r = read_pull_line(line);
    if (r.progress) e.progress.push_back(r.progress->to_json().dump());
    if (r.error && e.error.empty()) e.error = *r.error;
  }
  return e;
}

const std::string kManifest = R"({"status":"pulling manifest"})";
// Counts the server leaves out come out as completed 0 and total 1.
const std::string kManifestEvent = R"({"status":"pulling manifest","completed":0,"total":1})";
const std::string kLayer =
    R"({"status":"pulling 6a0746a1ec1a","digest":"sha256:6a0746a1ec1aef3e7ec53868f220ff6e389f6f8ef87a01d77c96807de94ca2aa","total":4000000,"completed":1000000})";
// The digest is dropped and `completed` stands before `total`, the reverse of the server's line.
// The tests compare text, so the order of the keys matters.
const std::string kLayerEvent = R"({"status":"pulling 6a0746a1ec1a","completed":1000000,"total":4000000})";

TEST(OllamaPull, LinesBecomeEventsWhateverTheChunking) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<std::string> events;
    std::string error;
  };
  const std::string both = kManifest + "\n" + kLayer + "\n";
  // The three substr pieces cover bytes 0 to 9, 10 to 59 and 60 to the end, so both cuts fall
  // inside the JSON. In the split character case C3 BC would be one letter if joined first, but
  // each byte is invalid by itself and becomes EF BF BD. That gives two replacement characters,
  // and the line is still valid JSON.
  const Case cases[] = {
      {"one line per chunk", {kManifest + "\n", kLayer + "\n"}, {kManifestEvent, kLayerEvent}, ""},
      {"two lines in one chunk", {both}, {kManifestEvent, kLayerEvent}, ""},
      {"one line over three chunks", {kLayer.substr(0, 10), kLayer.substr(10, 50), kLayer.substr(60) + "\n"}, {kLayerEvent}, ""},
      {"line feed alone in the next chunk", {kManifest, "\n"}, {kManifestEvent}, ""},
      {"CRLF line ends", {kManifest + "\r\n" + kLayer + "\r\n"}, {kManifestEvent, kLayerEvent}, ""},
      {"CR and LF split across chunks", {kManifest + "\r", "\n"}, {kManifestEvent}, ""},
      {"last line without a line feed gives nothing", {kManifest + "\n" + kLayer}, {kManifestEvent}, ""},
      {"empty and blank lines are skipped", {"\n\r\n  \n" + kManifest + "\n"}, {kManifestEvent}, ""},
      {"text after the object skips the line", {kManifest + " x\n" + kManifest + "\n"}, {kManifestEvent}, ""},
      {"blanks around the object", {" \t" + kManifest + " \t\r\n"}, {kManifestEvent}, ""},
      {"error line: no event, the error is kept",
       {kManifest + "\n", "{\"error\":\"pull model manifest: file does not exist\"}\n"},
       {kManifestEvent},
       "pull model manifest: file does not exist"},
      {"error line split over chunks, CRLF", {"{\"err", "or\":\"disk full\"}\r", "\n"}, {}, "disk full"},
      {"error as the last line without a line feed is not read", {kManifest + "\n{\"error\":\"x\"}"}, {kManifestEvent}, ""},
      {"null counts as absent", {R"({"status":"verifying sha256 digest","total":null,"completed":null})" "\n"},
       {R"({"status":"verifying sha256 digest","completed":0,"total":1})"}, ""},
      {"negative, fractional or text counts skip the line",
       {R"({"status":"a","total":-1})" "\n" R"({"status":"b","completed":1.5})" "\n" R"({"status":"c","total":"9"})" "\n"},
       {},
       ""},
      {"status missing or not a text", {R"({"total":5})" "\n" R"({"status":3})" "\n" "[1]\n"}, {}, ""},
      {"a character split across chunks turns into replacement characters, the line still reads",
       {"{\"status\":\"\xC3", "\xBC\"}\n"},
       {"{\"status\":\"\xEF\xBF\xBD\xEF\xBF\xBD\",\"completed\":0,\"total\":1}"},
       ""},
  };
  for (const auto& c : cases) {
    auto got = events_of(c.chunks);
    EXPECT_EQ(got.progress, c.events) << c.what;
    EXPECT_EQ(got.error, c.error) << c.what;
  }
}

TEST(OllamaPull, LinesPastTheLimitAreRefused) {
  const size_t cap = morvane::ollama::kMaxPullLineBytes;
  // The splitter counts bytes and does not parse, so text that is no JSON will do.
  const std::string at(cap, 'x'), past(cap + 1, 'x');
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    size_t lines;  // the lines handed out
    bool refused;
  };
  // The line feed is not part of the count, so `at` with its line feed passes. With {at, "x"} the
  // first chunk leaves exactly the limit waiting, which is allowed, and the x makes it one more. A
  // line completed before the long one is still handed out, which gives 1 in the third case; the
  // manifest line behind it is lost.
  const Case cases[] = {
      {"a line of exactly the limit", {at + "\n"}, 1, false},
      {"the limit's worth of text waiting for its line feed", {kManifest + "\n" + at}, 1, false},
      {"one byte more, finished in one chunk, after a line",
       {kManifest + "\n" + past + "\n" + kManifest + "\n"},
       1,
       true},
      {"one byte more, unfinished over two chunks", {at, "x"}, 0, true},
      {"nothing after a refusal", {past, "\n" + kManifest + "\n"}, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LineSplitter s;
    size_t lines = 0;
    for (const auto& chunk : c.chunks) lines += s.feed(chunk).size();
    EXPECT_EQ(lines, c.lines);
    // The count alone cannot tell a refusal from a line still waiting for its end, as both give
    // fewer lines. Only too_long() does.
    EXPECT_EQ(s.too_long(), c.refused);
  }
}

// A pull server that streams its lines in separate chunks.
LocalServer::Handler streaming(std::vector<std::string> chunks, bool break_off = false) {
  // The chunks are copied into the handler, so the vector passed in need not outlive the call.
  return [chunks, break_off](const httplib::Request&, httplib::Response& res) {
    // Made anew for each request, so each one starts at the first chunk.
    auto sent = std::make_shared<size_t>(0);
    res.set_chunked_content_provider("application/x-ndjson", [chunks, sent, break_off](size_t, httplib::DataSink& sink) {
      // One chunk goes out per call. The call after the last finds *sent equal to the size and
      // ends the body, so three chunks take four calls.
      if (*sent < chunks.size()) {
        sink.write(chunks[*sent].data(), chunks[*sent].size());
        ++*sent;
        return true;
      }
      if (break_off) return false;  // the connection ends without the closing chunk
      sink.done();
      return true;
    });
  };
}

// Events and outcome are checked apart, because a late failure does not take back what was already
// reported: the error and break-off cases expect both the manifest event and a failure.
TEST(OllamaPullServer, CommandAgainstAServer) {
  struct Case {
    const char* what;
    LocalServer::Handler handler;
    std::vector<std::string> events;
    std::string failure;  // "" for success; a prefix otherwise
  };
  const Case cases[] = {
      // The first state at once, the last before the answer; the layer's line
      // in between is superseded before the page is due another.
      {"a normal pull",
       streaming({kManifest + "\n", kLayer.substr(0, 30), kLayer.substr(30) + "\n" + R"({"status":"success"})" "\n"}),
       {kManifestEvent, R"({"status":"success","completed":0,"total":1})"},
       ""},
      {"an error inside the stream is a failure with the server's text",
       streaming({kManifest + "\n", R"({"error":"pull model manifest: file does not exist"})" "\n"}),
       {kManifestEvent},
       "Model çekme hatası: pull model manifest: file does not exist"},
      {"a status outside 2xx",
       [](const httplib::Request&, httplib::Response& res) {
         res.status = 404;
         res.set_content(R"({"error":"model not found"})", "application/json");
       },
       {},
       "Model çekme hatası: HTTP 404 Not Found"},
      {"a stream that breaks off", streaming({kManifest + "\n"}, true), {kManifestEvent}, "Stream okuma hatası: "},
  };
  for (const auto& c : cases) {
    LocalServer server(c.handler);
    morvane::ollama::PullEnv env{server.origin()};
    env.progress_interval_ms = 3'600'000;  // no line is ever due but the first and the last
    std::vector<std::string> got;
    auto r = morvane::ollama::pull_model(env, "llama3",
                                         [&](const PullProgress& p) { got.push_back(p.to_json().dump()); });
    EXPECT_EQ(got, c.events) << c.what;
    if (c.failure.empty()) {
      EXPECT_TRUE(r.ok()) << c.what << ": " << (r ? "" : r.error());
    } else {
      ASSERT_FALSE(r.ok()) << c.what;
      // The break-off case fixes only the text up to the colon and leaves the transport's own
      // words after it open.
      EXPECT_TRUE(r.error().starts_with(c.failure)) << c.what << ": " << r.error();
    }
    auto seen = server.seen();
    // Exactly one request also means that a failed pull is not tried again. The ASSERT guards the
    // seen[0] reads below, which would be out of range on an empty list.
    ASSERT_EQ(seen.size(), 1u) << c.what;
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/api/pull");
    EXPECT_EQ(seen[0].body, R"({"name":"llama3"})");
    EXPECT_EQ(seen[0].content_type, "application/json");
  }
}

// Answers that would otherwise hold a pull, its thread and its socket for good,
// or grow its memory without bound. A stalling server holds far longer than
// the pull's own limit, so the pull must be over while the server still holds.
TEST(OllamaPullServer, StallsEndlessLinesAndErrorBodiesEndThePull) {
  using namespace std::chrono_literals;
  // libcurl counts the low-speed time in whole seconds.
  const long stall_seconds = std::max(1L, (morvane::test::scaled_ms(1000) + 999) / 1000);
  // Scaled along with the stall limit so that it stays far above it: unscaled, 20 s against 1 s.
  const auto hold = morvane::test::scaled(20s);
  // Written by the server's provider and read by the test, hence atomic. The handlers hold copies
  // of the pointer, so one flag serves all the cases and has to be reset before each.
  auto released = std::make_shared<std::atomic<bool>>(false);
  // A head with `status`, the text `first`, then a body that stays open.
  auto open_body = [hold, released](int status, std::string first) {
    return LocalServer::StallingHandler(
        [=](const httplib::Request&, httplib::Response& res, LocalServer& s) {
          res.status = status;
          auto sent = std::make_shared<bool>(false);
          // The server is captured by reference and must outlive the body it streams; `first`,
          // `sent` and the flag's pointer are copies.
          res.set_chunked_content_provider("application/x-ndjson", [=, &s](size_t, httplib::DataSink& sink) {
            if (!*sent) {
              *sent = true;
              return sink.write(first.data(), first.size());
            }
            // Reached on the second call, when `first` is already out, so the client now faces an
            // open body that brings nothing. The flag is set after the hold, so it turns true only
            // once the server has finished waiting.
            s.stalled(hold);
            *released = true;
            sink.done();
            return true;
          });
        });
  };
  const size_t cap = morvane::ollama::kMaxPullLineBytes;
  struct Case {
    const char* what;
    LocalServer::StallingHandler handler;
    std::vector<std::string> events;
    std::string failure;  // the start of the error text
  };
  const Case cases[] = {
      {"the stream stalls after a line: the low-speed limit ends it",
       open_body(200, kManifest + "\n"),
       {kManifestEvent},
       "Stream okuma hatası: Operation too slow"},
      {"a 404 whose body stays open fails at once; the status line in its body is no progress",
       open_body(404, kManifest + "\n"), {}, "Model çekme hatası: HTTP 404 Not Found"},
      {"a line that never ends is refused at the line limit",
       [cap](const httplib::Request&, httplib::Response& res, LocalServer&) {
         auto sent = std::make_shared<size_t>(0);
         res.set_chunked_content_provider("application/x-ndjson", [cap, sent](size_t, httplib::DataSink& sink) {
           // Starts with a whole line, so the case also shows that progress before the endless
           // line is reported. The status string opened after it is never closed and no line feed
           // follows.
           static const std::string start = kManifest + "\n{\"status\":\"";
           static const std::string run(64 * 1024, 'x');
           // Goes out with the first run only, as *sent is above 0 from then on. The counter adds
           // up the runs and leaves this text out.
           if (*sent == 0) sink.write(start.data(), start.size());
           // Ends the body after more than eight times the limit, so a pull that failed to refuse
           // the line would finish and fail the checks below instead of reading on forever.
           if (*sent > 8 * cap) {
             sink.done();
             return true;
           }
           *sent += run.size();
           return sink.write(run.data(), run.size());
         });
       },
       {kManifestEvent},
       "Stream okuma hatası: satır 1 MB sınırını aşıyor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    *released = false;
    LocalServer server(c.handler);
    morvane::ollama::PullEnv env{server.origin()};
    env.stall_seconds = stall_seconds;
    std::vector<std::string> got;
    auto r = morvane::ollama::pull_model(env, "llama3",
                                         [&](const PullProgress& p) { got.push_back(p.to_json().dump()); });
    // Has to be read before `server` goes out of scope, while the hold can still be running. The
    // endless-line handler never sets the flag, so this check says something only about the two
    // open bodies.
    EXPECT_FALSE(*released) << "the pull waited for the server to let go";
    EXPECT_EQ(got, c.events);
    const std::string error = r ? "<success>" : r.error();
    EXPECT_TRUE(error.starts_with(c.failure)) << error;
  }
}

// A server that reports progress without pause: the page is told a few times
// a second, and the pull's answer comes after the last state.
TEST(OllamaPullServer, EndlessProgressReachesThePageAFewTimesASecond) {
  // The count is checked between batches of 256, so the server overshoots: 1172 batches make
  // 300,032 lines, and the last ones report more completed than the total of 300,000.
  constexpr std::uint64_t kLines = 300'000;
  const std::string success = R"({"status":"success"})" "\n";
  auto sent = std::make_shared<std::atomic<std::uint64_t>>(0);
  LocalServer server([sent, success](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/x-ndjson", [sent, success](size_t, httplib::DataSink& sink) {
      if (*sent >= kLines) {
        sink.write(success.data(), success.size());
        sink.done();
        return true;
      }
      std::string batch;
      for (int i = 0; i < 256; ++i)
        batch += R"({"status":"pulling 6a0746a1ec1a","total":300000,"completed":)" + std::to_string((*sent)++) + "}\n";
      return sink.write(batch.data(), batch.size());
    });
  });
  morvane::ollama::PullEnv env{server.origin()};
  std::vector<std::string> events;
  morvane::CommandContext ctx;
  // This test goes through the command handler, so it collects the event name and payload text
  // emitted to the page instead of PullProgress values.
  ctx.emit = [&](const std::string& event, const std::string& payload) {
    EXPECT_EQ(event, "pull_progress");
    events.push_back(payload);
  };
  const auto started = std::chrono::steady_clock::now();
  const auto reply = morvane::handlers::pull_ollama_model(ctx, env, "llama3");
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_TRUE(reply->is_null());
  ASSERT_GE(*sent, kLines);
  // The interval count is rounded down, and the 2 added below allow for the first state, sent at
  // once, and the last, sent before the answer. If the interval were 250 ms, a pull of 1100 ms
  // would give 4 and allow 6 events.
  const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / env.progress_interval_ms;
  EXPECT_LE(events.size(), static_cast<size_t>(due) + 2) << "events for " << kLines << " lines";
  ASSERT_GE(events.size(), 2u);
  // The first line is not held back, hence completed 0. The check on the last event shows that the
  // closing state is not lost, although it comes right behind a flood of others.
  EXPECT_EQ(events.front(), R"({"status":"pulling 6a0746a1ec1a","completed":0,"total":300000})");
  EXPECT_EQ(events.back(), R"({"status":"success","completed":0,"total":1})");
}

// A state held back just before the server falls silent (the digest check
// sends nothing for minutes) still reaches the page during the silence. The
// server stays silent until the page has it, and fails the pull otherwise.
TEST(OllamaPullServer, AHeldBackStateIsSentWhileTheServerIsSilent) {
  const std::string verifying = R"({"status":"verifying sha256 digest"})";
  // Links the server's provider, which waits, to the pull's callback, which signals. `mu` guards
  // the flag.
  struct Seen {
    std::mutex mu;
    std::condition_variable cv;
    bool verifying = false;
  };
  auto seen = std::make_shared<Seen>();
  LocalServer server([=](const httplib::Request&, httplib::Response& res) {
    auto step = std::make_shared<int>(0);
    res.set_chunked_content_provider("application/x-ndjson", [=](size_t, httplib::DataSink& sink) {
      std::string out;
      if (*step == 0) {
        // Both lines go out in one write: the layer is reported at once, and the digest state
        // arrives well inside the interval, so it is held back.
        out = kLayer + "\n" + verifying + "\n";
      } else {
        std::unique_lock lock(seen->mu);
        // The predicate covers a signal given before the wait starts as well as spurious wakeups.
        // Without the time limit, a pull that never reports the state would leave both sides
        // waiting for each other.
        const bool told = seen->cv.wait_for(lock, morvane::test::scaled(std::chrono::seconds(30)),
                                            [&] { return seen->verifying; });
        out = told ? R"({"status":"success"})" "\n" : R"({"error":"the page was never told"})" "\n";
      }
      // On the third call the flag is already set, so the wait above returns at once and the body
      // ends.
      if (*step == 2) {
        sink.done();
        return true;
      }
      ++*step;
      return sink.write(out.data(), out.size());
    });
  });
  morvane::ollama::PullEnv env{server.origin()};
  env.progress_interval_ms = 200;  // far less than the silence lasts when the state is held back for good
  std::vector<std::string> got;
  auto r = morvane::ollama::pull_model(env, "llama3", [&](const PullProgress& p) {
    got.push_back(p.to_json().dump());
    std::lock_guard lock(seen->mu);
    // Once true, the flag stays true. Without the `||` the success state would clear it, and the
    // provider's third call could wait out its full time.
    seen->verifying = seen->verifying || p.status == "verifying sha256 digest";
    seen->cv.notify_all();
  });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(got, (std::vector<std::string>{kLayerEvent, R"({"status":"verifying sha256 digest","completed":0,"total":1})",
                                           R"({"status":"success","completed":0,"total":1})"}));
}

TEST(OllamaPullServer, NoServerIsAConnectionFailure) {
  int port;
  {
    // Lives just long enough to give a port number. It is destroyed at the end of the block, so
    // the pull below finds no server there.
    LocalServer gone([](const httplib::Request&, httplib::Response&) {});
    port = gone.port();
  }
  int calls = 0;
  auto r = morvane::ollama::pull_model("http://127.0.0.1:" + std::to_string(port), "llama3",
                                       [&](const PullProgress&) { ++calls; });
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Ollama'ya bağlanılamadı: ")) << r.error();
  // A pull that never connected must not report any progress, not even a first empty state.
  EXPECT_EQ(calls, 0);
}

}  // namespace
