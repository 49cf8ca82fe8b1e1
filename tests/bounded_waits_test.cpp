// Outside services that stall or never stop talking: every such request ends,
// with the caller's own failure text, and no answer body grows without bound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/ai_news.hpp"
#include "commands/ai_ollama.hpp"
#include "commands/kick_platform.hpp"
#include "morvane/commands.hpp"
#include "morvane/request.hpp"
#include "morvane/service.hpp"
#include "morvane_fixture.hpp"
#include "os/http.hpp"
#include "reply_text.hpp"
#include "test_time.hpp"

using namespace morvane_test;
using test_support::text_of;
namespace ai = morvane::ai;
using nlohmann::json;

namespace {

const std::string kToken = token_for(R"({"u":"ayse"})");
const std::string kTooLarge = "cevap 16 MB sınırını aşıyor";

// A 200 answer whose body never ends: "[" and then blanks for as long as the client reads.
void endless(const httplib::Request&, httplib::Response& res) {
  res.status = 200;
  res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
    static const std::string blanks(64 * 1024, ' ');
    if (offset == 0 && !sink.write("[", 1)) return false;
    return sink.write(blanks.data(), blanks.size());
  });
}

// Holds the request until the server goes away.
void stall(const httplib::Request&, httplib::Response& res, TestServer& server) {
  server.stalled();
  res.status = 200;
  res.set_content("{}", "application/json");
}

// A longer body fails with the limit in its text and of the kind callers
// tell it by.
TEST(HttpBodyLimit, LongerBodiesFailWithTheLimitInTheText) {
  const std::string body(1000, 'x');
  TestServer server([&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/plain"); });
  struct Case {
    std::size_t limit;
    std::string outcome;  // the body's size, or the failure text
  };
  const Case cases[] = {
      {1000, "1000"},
      {999, "cevap 999 bayt sınırını aşıyor"},
      {0, "1000"},  // no limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    morvane::http::Request req;
    req.url = server.origin() + "/x";
    req.max_body_bytes = c.limit;
    const auto out = morvane::http::perform(req);
    EXPECT_EQ(out ? std::to_string(out->body.size()) : out.error(), c.outcome);
    if (!out) {
      EXPECT_EQ(out.failure().kind, morvane::FailureKind::too_large);
    }
  }
  EXPECT_EQ(morvane::http::Request{}.max_body_bytes, 16u * 1024 * 1024) << "every request is capped unless it says so";
}

TEST(HttpBodyLimit, AiCommandsRefuseAnAnswerPastTheLimit) {
  // Four times the limit: read whole, each answer would sit in memory as 64 MB.
  TestServer server(test_support::long_body(4 * morvane::http::kDefaultMaxBodyBytes));
  // Only bounds a client that reads on; the limit ends every call long before.
  const long wait = morvane::test::scaled_ms(60'000);
  const ai::OllamaEnv ollama{server.origin() + "/", "http://localhost:" + std::to_string(server.port()), wait, wait};
  const ai::NewsEnv news{server.origin(), wait};
  const auto chat = ai::OllamaRequest::from_argument(json::parse(R"({"model":"m","messages":[],"stream":false})"));
  const auto generate =
      ai::OllamaGenerateRequest::from_argument(json::parse(R"({"model":"m","prompt":"p","stream":false})"));
  ASSERT_TRUE(chat && generate);
  struct Case {
    const char* command;
    std::function<morvane::Reply()> call;
    std::string reply;
  };
  const Case cases[] = {
      {"call_ollama", [&] { return ai::call_ollama(ollama, *chat); }, "Ollama cevabı okunamadı: " + kTooLarge},
      {"call_ollama_generate", [&] { return ai::call_ollama_generate(ollama, *generate); },
       "Ollama cevabı okunamadı: " + kTooLarge},
      {"fetch_turkey_trends", [&] { return ai::fetch_turkey_trends(news, std::nullopt, std::nullopt); },
       "RSS okuma hatası: " + kTooLarge},
      {"check_ollama_status", [&] { return ai::check_ollama_status(ollama); }, "false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(text_of(c.call()), c.reply);
  }
}

namespace {

// Holds answers back until it opens: a server's body stops part-way and waits.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void release() {
    {
      std::lock_guard lock(mu);
      open = true;
    }
    cv.notify_all();
  }
};

// Answers `bytes` blanks, then nothing until `gate` opens (60 s at most,
// scaled). The type is one the server does not compress, so every byte
// written reaches the client at once.
void answer_then_stall(httplib::Response& res, std::shared_ptr<Gate> gate, std::size_t bytes) {
  auto sent = std::make_shared<std::size_t>(0);
  res.set_chunked_content_provider("application/octet-stream", [gate, sent, bytes](size_t, httplib::DataSink& sink) {
    static const std::string blanks(64 * 1024, ' ');
    if (*sent >= bytes) {
      std::unique_lock lock(gate->mu);
      gate->cv.wait_for(lock, morvane::test::scaled(std::chrono::seconds(60)), [&] { return gate->open; });
      sink.done();
      return true;
    }
    const std::size_t n = std::min(blanks.size(), bytes - *sent);
    *sent += n;
    return sink.write(blanks.data(), n);
  });
}

}  // namespace

// Many large answers at once are bounded together, not only each: while the
// bodies of the first requests are held, the others are refused, and the
// budget is whole again once the answers are gone.
TEST(HttpBodyLimit, AnswersHeldAtOnceShareOneBudget) {
  namespace http = morvane::http;
  constexpr int kCalls = 8;  // no more than the test server answers at once
  // Under the limit of one answer; a few of them fill the budget.
  constexpr std::size_t kHeld = 12u * 1024 * 1024;
  static_assert(kHeld < http::kDefaultMaxBodyBytes && kCalls * kHeld > http::kBodiesHeldBytes);
  auto gate = std::make_shared<Gate>();
  // Each large answer stops after kHeld bytes until the gate opens: its body
  // stays held by the client meanwhile.
  TestServer server([gate](const httplib::Request& req, httplib::Response& res) {
    if (req.body.find(R"("model":"small")") != std::string::npos) {
      res.set_content(R"({"message":{"content":"ok"}})", "application/json");
      return;
    }
    answer_then_stall(res, gate, kHeld);
  });
  const long wait = morvane::test::scaled_ms(120'000);
  const ai::OllamaEnv ollama{server.origin() + "/", "http://localhost:" + std::to_string(server.port()), wait, wait};
  const auto large = ai::OllamaRequest::from_argument(json::parse(R"({"model":"large","messages":[],"stream":false})"));
  const auto small = ai::OllamaRequest::from_argument(json::parse(R"({"model":"small","messages":[],"stream":false})"));
  ASSERT_TRUE(large && small);

  const std::string refused = "Ollama cevabı okunamadı: aynı anda okunan cevaplar 64 MB sınırını aşıyor";
  std::atomic<int> refusals{0};
  std::vector<std::string> replies(kCalls);
  std::vector<std::thread> calls;
  for (int i = 0; i < kCalls; ++i)
    calls.emplace_back([&, i] {
      const auto r = ai::call_ollama(ollama, *large);
      replies[i] = r ? (r->is_string() && r->get_ref<const std::string&>().size() == kHeld ? "whole" : "other")
                     : r.error();
      if (replies[i] == refused) ++refusals;
    });
  // Every call is either refused or holds its body whole, and the budget
  // holds no more than five of them.
  const bool filled = morvane::test::wait_until(std::chrono::seconds(60), [&] {
    return refusals >= kCalls - static_cast<int>(http::kBodiesHeldBytes / kHeld);
  });
  gate->release();
  for (auto& t : calls) t.join();
  EXPECT_TRUE(filled) << "refused: " << refusals;
  for (const auto& r : replies) EXPECT_TRUE(r == "whole" || r == refused) << r.substr(0, 200);
  const http::BodyBudget& budget = http::body_budget(http::Source::local_ai);
  EXPECT_LE(budget.peak(), http::kBodiesHeldBytes);
  EXPECT_GE(budget.peak(), 2 * kHeld) << "bodies were held at once";
  EXPECT_EQ(budget.held(), 0u) << "every body gave back what it drew";
  // The budget is free again for the next answer.
  EXPECT_EQ(text_of(ai::call_ollama(ollama, *small)), R"("{\"message\":{\"content\":\"ok\"}}")");
}

// One kind of server cannot take the others' answers. Answers of the
// largest size a body may have that then stall fill the share of the AI
// servers and the news feed: the local AI server holds four, as many as one
// source may, and each other source of the share still gets room for one;
// the platform's channel lookup and the account service answer as ever. What
// is held stays within the shares' bounds.
TEST(HttpBodyLimit, StalledAiAnswersLeaveTheOtherServersTheirShare) {
  namespace http = morvane::http;
  constexpr std::size_t kAnswer = http::kDefaultMaxBodyBytes - 1;
  auto gate = std::make_shared<Gate>();
  // kAnswer bytes, then nothing until the gate opens.
  const auto stalling = [gate](const httplib::Request&, httplib::Response& res) { answer_then_stall(res, gate, kAnswer); };
  // A server each, so that no server runs out of threads for the stalled answers.
  TestServer local_ai(stalling), others(stalling);
  TestServer services([](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"slug":"kanal"})", "application/json");
  });
  const long wait = morvane::test::scaled_ms(120'000);
  const ai::OllamaEnv ollama{local_ai.origin() + "/", local_ai.origin() + "/", wait, wait};
  const ai::NewsEnv news{others.origin(), wait};
  const auto chat = ai::OllamaRequest::from_argument(json::parse(R"({"model":"m","messages":[],"stream":false})"));
  ASSERT_TRUE(chat);
  http::Request custom;
  custom.method = "POST";
  custom.url = others.origin() + "/v1/chat";
  custom.body = "{}";
  custom.timeout_ms = wait;
  custom.source = http::Source::custom_ai;

  using http::Source;
  const std::string refused = "aynı anda okunan cevaplar 64 MB sınırını aşıyor";
  const http::BodyBudget& outside = http::body_budget(Source::local_ai);
  std::mutex mu;
  std::map<Source, std::vector<std::string>> outcomes;  // "whole", or the failure text
  std::map<Source, std::size_t> started;
  std::vector<std::thread> calls;
  // One call at a time, each until it holds an answer's room or has failed:
  // answers that grow side by side could all be refused half-way instead.
  const auto settle = [&](Source source, std::function<std::string()> run) {
    const std::size_t n = ++started[source];
    calls.emplace_back([&, source, run] {
      std::string outcome = run();
      std::lock_guard lock(mu);
      outcomes[source].push_back(std::move(outcome));
    });
    EXPECT_TRUE(morvane::test::wait_until(std::chrono::seconds(60), [&] {
      std::lock_guard lock(mu);
      return outcomes[source].size() + outside.held(source) / http::kDefaultMaxBodyBytes == n;
    })) << "call " << n << " of source " << static_cast<int>(source) << " never settled";
  };
  const auto whole = [](std::size_t size) -> std::string { return size == kAnswer ? "whole" : "short"; };
  // The local AI server first, with more answers than it may hold.
  for (int i = 0; i < 5; ++i)
    settle(Source::local_ai, [&]() -> std::string {
      const auto r = ai::call_ollama(ollama, *chat);
      if (!r) return r.error();
      return r->is_string() ? whole(r->get_ref<const std::string&>().size()) : "not text";
    });
  for (int i = 0; i < 2; ++i)
    settle(Source::news, [&]() -> std::string {
      const auto r = ai::fetch_turkey_trends(news, std::nullopt, std::nullopt);
      return r ? "whole" : r.error();
    });
  for (int i = 0; i < 2; ++i)
    settle(Source::custom_ai, [&]() -> std::string {
      const auto r = http::perform(custom);
      return r ? whole(r->body.size()) : r.error();
    });
  constexpr std::size_t kShare = 96u * 1024 * 1024;  // four answers of one source and one of each other
  EXPECT_EQ(outside.limit(), kShare);
  EXPECT_EQ(outside.held(), kShare) << "the share is full";
  // However many the local AI server holds, each other source holds one.
  const std::pair<Source, std::size_t> answers[] = {{Source::local_ai, 4}, {Source::news, 1}, {Source::custom_ai, 1}};
  for (const auto& [source, n] : answers)
    EXPECT_EQ(outside.held(source), n * http::kDefaultMaxBodyBytes) << "source " << static_cast<int>(source);
  // One more AI answer finds no room: the share stays bounded.
  EXPECT_EQ(text_of(ai::call_ollama(ollama, *chat)), "Ollama cevabı okunamadı: " + refused);

  // Meanwhile the platform and the account service answer as ever.
  const auto channel = morvane::kick::get_user_info(services.origin(), "kanal", test_support::answered_ms());
  EXPECT_EQ(channel ? channel->dump() : channel.error(), R"({"slug":"kanal"})");
  MemoryStore store;
  store.set(kToken);
  EXPECT_EQ(text_of(acc::istek(store.env(services.origin()), "/api/panel/x", std::nullopt, std::nullopt)),
            R"({"slug":"kanal"})");

  gate->release();
  for (auto& t : calls) t.join();
  // The stalled answers end whole; those past the share were refused.
  for (const auto& [source, n] : answers) {
    SCOPED_TRACE(static_cast<int>(source));
    EXPECT_EQ(std::count(outcomes[source].begin(), outcomes[source].end(), "whole"), static_cast<long>(n));
    for (const auto& o : outcomes[source]) EXPECT_TRUE(o == "whole" || o.ends_with(refused)) << o.substr(0, 200);
  }
  EXPECT_EQ(outside.peak(), kShare);
  const http::BodyBudget& services_share = http::body_budget(Source::platform);
  EXPECT_NE(&services_share, &outside);
  EXPECT_EQ(services_share.limit(), kShare);
  EXPECT_GT(services_share.peak(), 0u) << "the answers were drawn from their own share";
  EXPECT_EQ(outside.held() + services_share.held(), 0u) << "every body gave back what it drew";
}

// Large answers leave nothing behind: once they are gone, the program is
// about as large as before them, however many worker threads held one.
// This is about the C library's allocator, which the program runs with; the
// sanitizer build replaces it with its own, which keeps what is freed in a
// quarantine on purpose, so the test is built only without it.
#ifndef __SANITIZE_ADDRESS__
TEST(HttpBodyLimit, LargeAnswersAreGivenBackToTheSystem) {
  constexpr std::size_t kBody = 12u * 1024 * 1024;
  TestServer server([](const httplib::Request& req, httplib::Response& res, TestServer& s) {
    if (req.body.find(R"("model":"small")") != std::string::npos) return res.set_content("{}", "application/json");
    test_support::long_body(kBody, "application/octet-stream")(req, res, s);
  });
  const long wait = morvane::test::scaled_ms(120'000);
  const ai::OllamaEnv ollama{server.origin() + "/", "http://localhost:" + std::to_string(server.port()), wait, wait};
  const auto large = ai::OllamaRequest::from_argument(json::parse(R"({"model":"large","messages":[],"stream":false})"));
  const auto small = ai::OllamaRequest::from_argument(json::parse(R"({"model":"small","messages":[],"stream":false})"));
  ASSERT_TRUE(large && small);
  const auto resident = [] {
    std::ifstream statm("/proc/self/statm");
    long size = 0, pages = 0;
    statm >> size >> pages;
    return pages * sysconf(_SC_PAGESIZE);
  };
  // As the worker threads of the program do: each call on a thread of its own.
  const auto at_once = [&](const ai::OllamaRequest& request, int calls, std::size_t length) {
    std::vector<std::thread> threads;
    for (int i = 0; i < calls; ++i)
      threads.emplace_back([&] {
        const auto r = ai::call_ollama(ollama, request);
        EXPECT_EQ(r ? r->get_ref<const std::string&>().size() : 0u, length) << (r ? "" : r.error());
      });
    for (auto& t : threads) t.join();
  };
  at_once(*small, 4, 2);  // what the first requests set up for good
  const long before = resident();
  at_once(*large, 4, kBody);
  at_once(*large, 4, kBody);
  const long grown = resident() - before;
  EXPECT_LT(grown, 8l * 1024 * 1024) << "after answers of " << 8 * kBody / (1024 * 1024) << " MB";
}
#endif

// An error answer is known by its head; its body may never end.
TEST(HttpBodyLimit, ErrorBodiesAreSkippedOnRequest) {
  TestServer server([](const httplib::Request& req, httplib::Response& res, TestServer& s) {
    if (req.path == "/moved") {
      res.status = 302;
      res.set_header("Location", "/ok");
      res.set_content("moved", "text/plain");
    } else if (req.path == "/ok") {
      res.set_content("ok", "text/plain");
    } else {
      res.status = 404;
      res.set_chunked_content_provider("text/plain", [&s](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write("not found", 9);
        s.stalled(std::chrono::seconds(20));
        sink.done();
        return true;
      });
    }
  });
  const std::pair<const char*, const char*> cases[] = {
      {"/open", "404 "},  // at once, nothing of the body read
      {"/moved", "200 ok"},  // a redirect is followed as ever
      {"/ok", "200 ok"},
  };
  for (const auto& [path, outcome] : cases) {
    SCOPED_TRACE(path);
    morvane::http::Request req;
    req.url = server.origin() + path;
    req.skip_error_body = true;
    const auto out = morvane::http::perform(req);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(std::to_string(out->status) + " " + out->body, outcome);
  }
}

TEST(KickChannelLookup, EndlessAnswerIsCutAt16MB) {
  TestServer server(endless);
  const auto r = morvane::kick::get_user_info(server.origin(), "x", test_support::answered_ms());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Cevap okunamadı: " + kTooLarge);
}

TEST(MorvaneRequest, EndlessAnswerIsCutAt16MB) {
  TestServer server(endless);
  MemoryStore store;
  store.set(kToken);
  const auto r = acc::istek(store.env(server.origin()), "/api/panel/x", std::nullopt, std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Bağlantı hatası: " + kTooLarge);
}

TEST(MorvaneRequest, StalledServiceEndsInTheProxysFailureText) {
  EXPECT_EQ(acc::Env{}.request_timeout_ms, 30'000) << "a page request waits 30 s at most";
  TestServer server(stall);
  MemoryStore store;
  store.set(kToken);
  auto env = store.env(server.origin());
  env.request_timeout_ms = test_support::stalled_ms();
  const auto r = acc::istek(env, "/api/panel/sohbet/gonder", "POST", R"({"kanal":"a","icerik":"b"})");
  ASSERT_FALSE(r.ok()) << text_of(r);
  EXPECT_TRUE(r.error().starts_with("Bağlantı hatası: ")) << r.error();
  EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();
  EXPECT_EQ(store.get(), kToken);
}

TEST(MorvanePairing, StalledRegistrationEndsInItsOwnTime) {
  TestServer server(stall);
  MemoryStore store;
  auto env = store.env(server.origin());
  env.request_timeout_ms = 300;
  const auto r = acc::kod_kaydet(env, "kod");
  ASSERT_FALSE(r.ok()) << text_of(r);
  EXPECT_TRUE(r.error().starts_with("Sunucuya ulaşılamadı: ")) << r.error();
  EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();
}

TEST(MorvanePairing, StalledPollEndsBeforeTheNextTick) {
  constexpr long kPollPeriodMs = 2'500;  // the pairing panel's
  MemoryStore store;
  const auto env = store.env();
  EXPECT_LT(env.poll_timeout_ms, kPollPeriodMs);
  TestServer server(stall);
  const auto r = acc::eslesme_yokla(store.env(server.origin()), "kod");
  ASSERT_FALSE(r.ok()) << text_of(r);
  EXPECT_TRUE(r.error().starts_with("Sunucuya ulaşılamadı: ")) << r.error();
  EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();
}

}  // namespace
