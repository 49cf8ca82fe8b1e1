// Outside services that stall or never stop talking: every such request ends,
// with the caller's own failure text, and no answer body grows without bound.
#include <gtest/gtest.h>

#include <string>

#include "commands/kick_platform.hpp"
#include "morvane/commands.hpp"
#include "morvane/request.hpp"
#include "morvane/service.hpp"
#include "morvane_fixture.hpp"
#include "os/http.hpp"
#include "reply_text.hpp"

using namespace morvane_test;
using test_support::text_of;

namespace {

const std::string kToken = token_for(R"({"u":"ayse"})");
const std::string kTooLarge = "Response body larger than 16 MB, not read";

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

TEST(HttpBodyLimit, LongerBodiesFailWithTheLimitInTheText) {
  const std::string body(1000, 'x');
  TestServer server([&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/plain"); });
  struct Case {
    std::size_t limit;
    std::string outcome;  // the body's size, or the failure text
  };
  const Case cases[] = {
      {1000, "1000"},
      {999, "Response body larger than 999 bytes, not read"},
      {0, "1000"},  // no limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    morvane::http::Request req;
    req.url = server.origin() + "/x";
    req.max_body_bytes = c.limit;
    const auto out = morvane::http::perform(req);
    EXPECT_EQ(out ? std::to_string(out->body.size()) : out.error(), c.outcome);
  }
  EXPECT_EQ(morvane::http::Request{}.max_body_bytes, 16u * 1024 * 1024) << "every request is capped unless it says so";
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
