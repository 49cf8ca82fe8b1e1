// Realtime credentials: the exact platform request, the checks of key and
// cluster, the order of the two sources and the texts when they fail.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "commands/kick_platform.hpp"
#include "local_server.hpp"

using test_support::answer;
using test_support::answered_ms;
using test_support::LocalServer;
using test_support::partly_stalled_ms;
using morvane::kick::RealtimeKey;
using nlohmann::json;

namespace {

// Folds both outcomes into one string, so that a single comparison covers a key and a failure: a
// key becomes its compact JSON text and a failure its error text. The expected strings in the
// tests below are one or the other.
std::string describe(const morvane::Result<RealtimeKey>& r) {
  if (!r) return r.error();
  return r->to_json().dump();
}

// The four values fill RealtimeSources by position, so their order here must follow the struct's
// fields. The site address is a made-up name, seen in the tests only as Origin and Referer; the
// requests themselves go to the two loopback servers.
morvane::kick::RealtimeSources sources(const LocalServer& platform, const LocalServer& service,
                                       long timeout_ms = answered_ms()) {
  return {"https://site.example", platform.origin(), service.origin(), timeout_ms};
}

// The third group must start with 4 (the version) and the fourth with 8, 9, a or b (the variant
// bits 10). Upper-case digits do not match, so the lower-case form is part of the check.
const std::regex kUuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

TEST(KickRealtime, PlatformRequestIsExact) {
  const char* ok = R"({"data":{"connections":[{"provider":"pusher","credentials":{"app_key":"abcDEF0123","cluster":"us2"}}]}})";
  LocalServer platform(answer(200, ok));
  // This server answers with a failure, so a good key in the reply must come from the platform.
  LocalServer service(answer(500, "{}"));

  std::set<std::string> ids;
  // Two runs are needed to tell a fresh id from a fixed one: the set of ids reaches size 2 only if
  // the second request brings a different value.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(describe(morvane::kick::kick_realtime_anahtar(sources(platform, service))),
              R"({"app_key":"abcDEF0123","cluster":"us2","kaynak":"kick"})");
  }
  // Without this count the loop below would pass over an empty list and check nothing.
  ASSERT_EQ(platform.seen().size(), 2u);
  EXPECT_TRUE(service.seen().empty()) << "the account service is asked only when the platform fails";
  for (const auto& seen : platform.seen()) {
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/api/v1/realtime/connection");
    std::smatch m;
    // The body is matched as text, which also pins the order of the keys and the absence of
    // blanks; a parsed comparison would miss both. Group 1 takes out the id, the one part that
    // changes. The raw string needs its own delimiter because the pattern itself contains a
    // closing parenthesis followed by a quote.
    const std::regex body(
        R"re(^\{"capabilities":\{"accepted_providers":\[\{"provider":"pusher"\}\]\},"client":\{"id":"([^"]*)","type":"web"\}\}$)re");
    ASSERT_TRUE(std::regex_match(seen.body, m, body)) << seen.body;
    EXPECT_TRUE(std::regex_match(m[1].str(), kUuid)) << m[1];
    ids.insert(m[1].str());
    auto header = [&](const char* name) {
      auto it = seen.headers.find(name);
      return it == seen.headers.end() ? std::string("<none>") : it->second;
    };
    EXPECT_EQ(header("X-Kick-Platform"), "web");
    EXPECT_EQ(header("Content-Type"), "application/json");
    EXPECT_EQ(seen.headers.count("Content-Type"), 1u);
    EXPECT_EQ(header("Origin"), "https://site.example");
    EXPECT_EQ(header("Referer"), "https://site.example/");
    EXPECT_EQ(header("Sec-Fetch-Site"), "same-origin");
  }
  EXPECT_EQ(ids.size(), 2u) << "each run sends a fresh client id";
}

TEST(KickRealtime, KeyAndClusterLimits) {
  // Keys of 8 to 64 letters and digits are accepted; these four lengths stand on both sides of
  // each limit.
  const std::string k7(7, 'a'), k8(8, 'a'), k64(64, 'Z'), k65(65, 'Z');
  struct Case {
    json value;
    bool valid;
  };
  // The cluster takes 2 to 20 lower-case letters, digits or hyphens, again tested on both sides of
  // each limit. Most refused rows break one rule alone: "abcd_efgh" has an allowed length of 9 and
  // fails by its underscore, and 1234567890 would pass as a text but is a number.
  const Case cases[] = {
      {{{"app_key", k8}, {"cluster", "us2"}}, true},
      {{{"app_key", k64}, {"cluster", "us2"}}, true},
      {{{"app_key", "0123456789abcdef0123"}, {"cluster", "mt1"}}, true},
      {{{"app_key", k8}, {"cluster", "eu-west-2-north"}}, true},
      {{{"app_key", k8}, {"cluster", "ab"}}, true},
      {{{"app_key", k8}, {"cluster", std::string(20, 'z')}}, true},
      {{{"app_key", k7}, {"cluster", "us2"}}, false},
      {{{"app_key", k65}, {"cluster", "us2"}}, false},
      {{{"app_key", "abcd_efgh"}, {"cluster", "us2"}}, false},
      {{{"app_key", "abcd-efgh"}, {"cluster", "us2"}}, false},
      {{{"app_key", "abcdéfgh"}, {"cluster", "us2"}}, false},
      {{{"app_key", "abcd efgh"}, {"cluster", "us2"}}, false},
      {{{"app_key", 1234567890}, {"cluster", "us2"}}, false},
      {{{"app_key", k8}, {"cluster", "US2"}}, false},
      {{{"app_key", k8}, {"cluster", "u"}}, false},
      {{{"app_key", k8}, {"cluster", std::string(21, 'z')}}, false},
      {{{"app_key", k8}, {"cluster", "us_2"}}, false},
      {{{"app_key", k8}, {"cluster", "us2.evil"}}, false},
      {{{"app_key", k8}, {"cluster", "us2/x"}}, false},
      {{{"app_key", k8}, {"cluster", nullptr}}, false},
      {{{"app_key", k8}}, false},
      {{{"cluster", "us2"}}, false},
      {json(nullptr), false},
      {json::array({k8, "us2"}), false},
      {json("abcdefgh"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    // The label given here comes back in two places: as `kaynak` of an accepted key and as the
    // prefix of the error text.
    auto r = morvane::kick::validate_realtime_key(c.value, "etiket");
    if (c.valid) {
      ASSERT_TRUE(r.ok()) << describe(r);
      const auto& key = *r;
      EXPECT_EQ(key.app_key, c.value["app_key"].get<std::string>());
      EXPECT_EQ(key.cluster, c.value["cluster"].get<std::string>());
      EXPECT_EQ(key.kaynak, "etiket");
    } else {
      // Each refused shape gets the same text, which does not repeat the received value.
      EXPECT_EQ(describe(r), "etiket: yanıtta geçerli pusher anahtarı yok");
    }
  }
}

// The platform is asked first and the service only after a failure there. If both fail, the text
// joins the two reasons in that order: 403 from the platform and 404 from the service give "(kick:
// HTTP 403; morvane: HTTP 404)".
TEST(KickRealtime, SourcesInOrderAndTheCombinedText) {
  const std::string valid_service = R"({"app_key":"Service0Key1","cluster":"eu","extra":1})";
  // Pastes raw JSON text into the envelope without parsing it, so a case can also put something
  // other than a list there.
  auto connections = [](const std::string& list) { return R"({"data":{"connections":)" + list + "}}"; };
  const std::string pusher_ok = R"({"provider":"pusher","credentials":{"app_key":"Kick0000Key","cluster":"us2"}})";
  struct Case {
    const char* what;
    // Both handlers have the stalling type because some cases must block inside them; `answer`
    // returns the same type for the others.
    LocalServer::StallingHandler platform;
    LocalServer::StallingHandler service;
    std::string expected;  // full text; a regex when it starts with '^'
    bool service_asked;
    // One bound for both requests: where one stalls, the other's answer must beat it.
    long timeout_ms = answered_ms();
  };
  const Case cases[] = {
      {"other provider first, then pusher",
       answer(200, connections(R"([{"provider":"ably","credentials":{"app_key":"Nope0000","cluster":"x1"}},)" +
                               pusher_ok + "]")),
       answer(200, valid_service), R"({"app_key":"Kick0000Key","cluster":"us2","kaynak":"kick"})", false},
      {"the first pusher element decides even without credentials",
       answer(200, connections(R"([{"provider":"pusher"},)" + pusher_ok + "]")), answer(404, "{}"),
       "Pusher anahtarı alınamadı (kick: yanıtta pusher bağlantısı yok; morvane: HTTP 404)", true},
      {"provider Pusher does not count", answer(200, connections(R"([{"provider":"Pusher","credentials":{"app_key":"Kick0000Key","cluster":"us2"}}])")),
       answer(404, "{}"), "Pusher anahtarı alınamadı (kick: yanıtta pusher bağlantısı yok; morvane: HTTP 404)", true},
      {"credentials null is a bad key, not a missing connection",
       answer(200, connections(R"([{"provider":"pusher","credentials":null}])")), answer(404, "{}"),
       "Pusher anahtarı alınamadı (kick: yanıtta geçerli pusher anahtarı yok; morvane: HTTP 404)", true},
      {"empty list", answer(200, connections("[]")), answer(503, "{}"),
       "Pusher anahtarı alınamadı (kick: yanıtta pusher bağlantısı yok; morvane: HTTP 503)", true},
      {"connections not a list", answer(200, connections(R"({"provider":"pusher"})")), answer(404, "{}"),
       "Pusher anahtarı alınamadı (kick: yanıtta pusher bağlantısı yok; morvane: HTTP 404)", true},
      {"answer without data", answer(200, "[1]"), answer(404, "{}"),
       "Pusher anahtarı alınamadı (kick: yanıtta pusher bağlantısı yok; morvane: HTTP 404)", true},
      {"both refuse", answer(403, "{}"), answer(404, "{}"),
       "Pusher anahtarı alınamadı (kick: HTTP 403; morvane: HTTP 404)", true},
      {"platform down, service answers", answer(500, "{}"), answer(200, valid_service),
       R"({"app_key":"Service0Key1","cluster":"eu","kaynak":"morvane"})", true},
      {"platform sends HTML, service sends a bad key", answer(200, "<html></html>", "text/html"),
       answer(200, R"({"app_key":"short","cluster":"us2"})"),
       R"(^Pusher anahtarı alınamadı \(kick: geçerli bir JSON değil \(1\. baytta\); morvane: yanıtta geçerli pusher anahtarı yok\)$)",
       true},
      {"service answer not JSON", answer(401, ""), answer(200, "oops", "text/plain"),
       R"(^Pusher anahtarı alınamadı \(kick: HTTP 401; morvane: geçerli bir JSON değil \(1\. baytta\)\)$)", true},
      {"platform stalls past its time-out",
       [](const httplib::Request&, httplib::Response& res, LocalServer& s) {
         // Blocks until the server is torn down, by which time the client has given up. The status
         // set afterwards is therefore not what the client judges by.
         s.stalled();
         res.status = 200;
       },
       answer(404, "{}"), R"(^Pusher anahtarı alınamadı \(kick: .*timed out.*; morvane: HTTP 404\)$)", true,
       partly_stalled_ms()},
      {"service stalls past its time-out", answer(403, "{}"),
       [](const httplib::Request&, httplib::Response& res, LocalServer& s) {
         // The platform's 403 has to arrive within the same short bound, or the text would report
         // a time-out for both sources.
         s.stalled();
         res.status = 200;
       },
       R"(^Pusher anahtarı alınamadı \(kick: HTTP 403; morvane: .*timed out.*\)$)", true, partly_stalled_ms()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // New servers for each case start with an empty record, so the counts below need no offset.
    // Their destructors also release a handler that still stalls.
    LocalServer platform(c.platform);
    LocalServer service(c.service);
    const std::string got = describe(morvane::kick::kick_realtime_anahtar(sources(platform, service, c.timeout_ms)));
    // Expected JSON starts with a brace and a plain error text with a letter, so a leading '^'
    // marks a regex without ambiguity. The time-out cases need one because the words around "timed
    // out" are left open.
    if (c.expected.starts_with("^"))
      EXPECT_TRUE(std::regex_match(got, std::regex(c.expected))) << got;
    else
      EXPECT_EQ(got, c.expected);
    // One request even where the platform fails or stalls: a failure leads to the service, not to
    // a second try.
    EXPECT_EQ(platform.seen().size(), 1u);
    const auto asked = service.seen();
    // Has to stop the test on a mismatch, since asked[0] is read next.
    ASSERT_EQ(asked.size(), c.service_asked ? 1u : 0u);
    if (c.service_asked) {
      EXPECT_EQ(asked[0].method, "GET");
      EXPECT_EQ(asked[0].target, "/api/public/realtime");
      EXPECT_EQ(asked[0].headers.count("Cookie"), 0u);
      EXPECT_EQ(asked[0].headers.count("Origin"), 0u);
      EXPECT_TRUE(asked[0].body.empty());
    }
  }
}

TEST(KickRealtime, HexAndUuid) {
  // 0x00 and 0x0F show that each byte keeps its leading zero, and 0xA0 that letters are lower
  // case: 00, 0f and a0 join to "000fa0".
  const std::vector<std::uint8_t> bytes{0x00, 0x0F, 0xA0};
  EXPECT_EQ(morvane::kick::hex_string(bytes), "000fa0");
  EXPECT_EQ(morvane::kick::hex_string({}), "");
  std::set<std::string> seen;
  // A version 4 UUID has 122 random bits, so a repeat within 64 draws points to a broken
  // generator, not to chance.
  for (int i = 0; i < 64; ++i) {
    auto id = morvane::kick::uuid_v4();
    ASSERT_TRUE(id.ok());
    const auto& text = *id;
    EXPECT_TRUE(std::regex_match(text, kUuid)) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
