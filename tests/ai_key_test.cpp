// The AI key in the Secret Service and the custom AI endpoint that uses it.
// The keyring parts run only with MORVANE_KEYRING_TESTS=1 (inside a D-Bus
// session with an unlocked gnome-keyring) and use the real "morvane" /
// "ai_anahtar" entry, all in one test so parallel test runs never share it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "commands/ai_commands.hpp"
#include "commands/ai_custom.hpp"
#include "commands/ai_key.hpp"
#include "app/command_table.hpp"
#include "local_server.hpp"
#include "os/http.hpp"
#include "test_time.hpp"

namespace ai = morvane::ai;
namespace h = morvane::handlers;
using nlohmann::json;
using test_support::answer;
using test_support::answered_ms;
using test_support::LocalServer;
using test_support::partly_stalled_ms;
using test_support::stalled_ms;

namespace {

// Only the exact value "1" turns the keyring part on; an unset variable or another value leaves it
// off. The null check has to come first, because a std::string cannot be built from a null
// pointer.
bool keyring_tests_enabled() {
  const char* v = std::getenv("MORVANE_KEYRING_TESTS");
  return v && std::string(v) == "1";
}

// The entry as the desktop's own tool reads and writes it.
std::optional<std::string> lookup() {
  // Goes through a separate program rather than this project's own reader, so a mistake shared by
  // our writing and reading code would still show in the comparison.
  FILE* p = popen("secret-tool lookup service morvane user ai_anahtar 2>/dev/null", "r");
  if (!p) return std::nullopt;
  std::string out;
  std::array<char, 256> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  // The exit status, not the output, separates "no entry" from an entry: a failed lookup gives
  // nullopt even if something was printed, while an empty output with status 0 would give an empty
  // string.
  if (pclose(p) != 0) return std::nullopt;
  return out;
}
// Puts arbitrary text into the entry without passing through the save handler and its refusals.
// The ASSERT macros need a void function and leave only this helper, so the calling test runs on
// after a failure here.
void seed(const std::string& text) {
  FILE* p = popen("secret-tool store --label=seed service morvane user ai_anahtar", "w");
  ASSERT_NE(p, nullptr);
  // The secret goes in through the tool's standard input, with no newline added, so the entry
  // holds exactly these bytes.
  fwrite(text.data(), 1, text.size(), p);
  // Closing the pipe gives the tool its end of input and waits for it to exit, so the entry is in
  // place before the caller's next step.
  ASSERT_EQ(pclose(p), 0);
}

// Folds both outcomes into one comparable string. A success is dumped as JSON, so a reply that is
// itself a string appears quoted and escaped, as in "{\"choices\":[]}", and an empty success
// appears as null; an error gets the prefix ERR.
std::string reply_text(const morvane::Result<nlohmann::ordered_json>& r) { return r ? r->dump() : "ERR " + r.error(); }

// The default payload names model before messages, but nlohmann::json sorts object keys, which is
// why the bodies expected below start with messages.
ai::CustomAiRequest request(std::string endpoint, json payload = json::parse(R"({"model":"m","messages":[]})")) {
  return ai::CustomAiRequest{std::move(endpoint), std::move(payload)};
}

// The marker keeps a header that was never sent apart from one sent with an empty value.
std::string header(const test_support::Seen& s, const char* name) {
  auto it = s.headers.find(name);
  return it == s.headers.end() ? "<none>" : it->second;
}

}  // namespace

TEST(AiCustomArguments, RefusalsNameTheRecord) {
  const std::string p = "invalid args `req` for command `call_custom_ai`: ";
  const std::pair<json, std::string> cases[] = {
      {{{"req", "x"}}, p + "invalid type: string \"x\", expected struct CustomAiRequest"},
      {{{"req", {{"endpoint", 1}, {"payload", {}}}}}, p + "invalid type: integer `1`, expected a string"},
      {{{"req", {{"endpoint", "https://a.example"}}}}, p + "missing field `payload`"},
      {{{"req", {{"payload", nullptr}}}}, p + "missing field `endpoint`"},
  };
  for (const auto& [args, error] : cases) {
    // The shell reads the argument; the body never runs after a refusal.
    auto bound = morvane::find_command("call_custom_ai")->read(args);
    // Must be an ASSERT: error() on the next line is only meaningful once the read has failed.
    ASSERT_FALSE(bound);
    EXPECT_EQ(bound.error(), error);
  }
  // An unknown field is ignored, and a payload that is present but null is accepted, unlike the
  // third case above, where leaving the field out is an error.
  auto ok = ai::CustomAiRequest::from_argument(json::parse(R"({"endpoint":"e","payload":null,"other":1})"));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->payload.is_null()) << "null is a payload like any other";
}

// Answers of an endpoint called without a key (the entry must be empty).
void answer_statuses_and_time_out() {
  const std::string long_body(5000, 'x');
  // With prefix_only just the start of the reply is compared, for errors whose tail is not fixed
  // here. Cases that stall replace the default time-out with one meant for waiting it out.
  struct Case {
    const char* what;
    LocalServer::StallingHandler handler;
    std::string reply;
    bool prefix_only;
    long timeout_ms = answered_ms();
  };
  // The long body shows the cut: of 5000 characters the first 2000 are kept and an ellipsis
  // follows.
  const Case cases[] = {
      {"401 with its body", answer(401, R"({"error":{"message":"bad key"}})"),
       R"(ERR API hatası (HTTP 401 Unauthorized): {"error":{"message":"bad key"}})", false},
      {"a long error body is cut", answer(500, long_body, "text/plain"),
       "ERR API hatası (HTTP 500 Internal Server Error): " + std::string(2000, 'x') + "…", false},
      {"429 whose body cannot be read",
       [](const httplib::Request&, httplib::Response& res, LocalServer& s) {
         // The status goes out with the head and only the body is held back. The expected text
         // ends right after the colon: a body that cannot be read leaves the HTTP error in place
         // with nothing quoted.
         res.status = 429;
         res.set_chunked_content_provider("text/plain", [&s](size_t, httplib::DataSink& sink) {
           s.stalled();
           sink.done();
           return true;
         });
       },
       "ERR API hatası (HTTP 429 Too Many Requests): ", false, partly_stalled_ms()},
      {"a 2xx that is not JSON is still the reply", answer(200, "<html>", "text/html"), R"("<html>")", false},
      {"no answer in time",
       [](const httplib::Request&, httplib::Response& res, LocalServer& s) {
         // The server sends its head only after the handler returns, so holding the handler here
         // means the client sees no answer at all.
         s.stalled();
         res.set_content("{}", "application/json");
       },
       "ERR Custom AI bağlantı hatası: ", true, stalled_ms()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LocalServer server(c.handler);
    const std::string got =
        reply_text(ai::call_custom_ai(ai::CustomAiEnv{c.timeout_ms}, request(server.origin() + "/v1")));
    if (c.prefix_only)
      EXPECT_TRUE(got.starts_with(c.reply)) << got;
    else
      EXPECT_EQ(got, c.reply);
  }
  // A 2xx body four times the size limit ends at the limit, long before the
  // call's own time (which only bounds a client that reads on).
  LocalServer big(test_support::long_body(4 * morvane::http::kDefaultMaxBodyBytes));
  // The bound must be generous: if it ran out first, the reply would be a time-out error and not
  // the size message compared here.
  const ai::CustomAiEnv patient{morvane::test::scaled_ms(60'000)};
  EXPECT_EQ(reply_text(ai::call_custom_ai(patient, request(big.origin() + "/v1"))),
            "ERR Custom AI cevabı okunamadı: cevap 16 MB sınırını aşıyor");
}

// The steps share one keyring entry and depend on their order: the key is saved for A, then bound
// to a redirecting server, then overwritten twice by seed(), and finally deleted before the calls
// without a key. A is the origin the key belongs to; B stands for everywhere else.
TEST(AiCustomKeyring, KeyBoundToItsOriginAndNeverSentElsewhere) {
  // Skips before a server starts or the entry is touched, so an ordinary run leaves the user's
  // keyring alone.
  if (!keyring_tests_enabled()) GTEST_SKIP() << "needs a Secret Service: set MORVANE_KEYRING_TESTS=1";
  LocalServer a(answer(200, R"({"choices":[]})", "application/json"));
  LocalServer b(answer(200, R"({"other":true})", "application/json"));
  const std::string A = a.origin(), B = b.origin();
  const std::string a_port = std::to_string(a.port());

  // ---- saving, testing, deleting ----
  ASSERT_EQ(reply_text(h::ai_anahtar_kaydet("   ", "not even an address")), "null") << "deleting nothing is fine";
  EXPECT_EQ(reply_text(h::ai_anahtar_var()), "false");
  ASSERT_EQ(reply_text(h::ai_anahtar_kaydet("  sk-bir  ", " " + A + "/v1/chat/completions ")), "null");
  EXPECT_EQ(lookup(), R"({"h":"http://127.0.0.1:)" + a_port + R"(","k":"sk-bir"})");
  EXPECT_EQ(reply_text(h::ai_anahtar_var()), "true");
  // The rows use keys other than the stored one, so a refusal that still wrote something would
  // show up in the lookup.
  const struct {
    std::string key, endpoint, error;
  } refused[] = {
      {"sk-iki", "", "ERR Geçersiz API adresi"},
      {"sk-iki", "http://example.com/v1", "ERR API adresi https olmalı"},
      {"sk-iki", "https://user:pw@example.com/v1", "ERR Geçersiz API adresi"},
      {"sk-iki\r\nX-Injected: 1", "https://a.example/v1", "ERR Anahtar kaydedilemedi: anahtar denetim karakteri içeriyor"},
      {"sk\x01iki", "https://a.example/v1", "ERR Anahtar kaydedilemedi: anahtar denetim karakteri içeriyor"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.endpoint);
    EXPECT_EQ(reply_text(h::ai_anahtar_kaydet(r.key, r.endpoint)), r.error);
    EXPECT_EQ(lookup(), R"({"h":"http://127.0.0.1:)" + a_port + R"(","k":"sk-bir"})") << "the earlier entry stays";
  }

  // ---- calls with the key stored for A ----
  struct Call {
    // A null "to" means neither server may be contacted; authorization and target are then not
    // compared and stay empty.
    const char* what;
    std::string endpoint;
    std::string reply;        // whole reply text ("ERR …" for an error)
    const LocalServer* to;    // the server that must have got the request, or none
    std::string authorization;
    std::string target;
  };
  // Scheme, host text and port must all match the stored origin. localhost is refused although it
  // reaches the same server as 127.0.0.1. In the first row the blank in the query becomes %20 and
  // the fragment is not sent.
  const Call keyed[] = {
      {"same origin, another path and a query", "  " + A + "/other/path?x=1 2#frag ", R"("{\"choices\":[]}")", &a,
       "Bearer sk-bir", "/other/path?x=1%202"},
      {"dot segments resolved as a browser does", A + "/v1/../v2/./chat", R"("{\"choices\":[]}")", &a, "Bearer sk-bir",
       "/v2/chat"},
      {"another port", B + "/v1", std::string("ERR ") + std::string(ai::kKeyMismatch), nullptr, "", ""},
      {"another name for the same host", "http://localhost:" + a_port + "/v1", std::string("ERR ") + std::string(ai::kKeyMismatch), nullptr, "", ""},
      {"https on the same port is another origin", "https://127.0.0.1:" + a_port + "/v1",
       std::string("ERR ") + std::string(ai::kKeyMismatch), nullptr, "", ""},
      {"user information beside the key", "http://u:p@127.0.0.1:" + a_port + "/v1", "ERR Geçersiz API adresi", nullptr, "", ""},
      {"plain http elsewhere", "http://example.com/v1", "ERR API adresi https olmalı", nullptr, "", ""},
      {"an address that does not parse", "", "ERR Geçersiz API adresi", nullptr, "", ""},
  };
  for (const auto& c : keyed) {
    SCOPED_TRACE(c.what);
    // The servers keep the requests of earlier rows, so counts are compared with those from just
    // before the call; exactly one more also rules out a repeated request.
    const size_t before_a = a.seen().size(), before_b = b.seen().size();
    EXPECT_EQ(reply_text(ai::call_custom_ai(ai::CustomAiEnv{}, request(c.endpoint))), c.reply);
    if (c.to) {
      const auto seen = c.to->seen();
      ASSERT_EQ(seen.size(), (c.to == &a ? before_a : before_b) + 1);
      EXPECT_EQ(header(seen.back(), "Authorization"), c.authorization);
      EXPECT_EQ(seen.back().target, c.target);
      EXPECT_EQ(seen.back().body, R"({"messages":[],"model":"m"})");
    }
    if (c.to != &a) {
      EXPECT_EQ(a.seen().size(), before_a) << "nothing reached A";
    }
    if (c.to != &b) {
      EXPECT_EQ(b.seen().size(), before_b) << "nothing reached B";
    }
  }

  // A redirect never carries the key: keyed calls do not follow one.
  {
    // A 307 makes a following client repeat the same method and body, so a followed redirect would
    // be visible as a new request at B.
    LocalServer redirecting([&](const httplib::Request&, httplib::Response& res) {
      res.status = 307;
      res.set_header("Location", B + "/stolen");
      res.set_content("moved", "text/plain");
    });
    // The key is bound to the redirecting server itself; otherwise the mismatch check would refuse
    // the call before any redirect was seen.
    ASSERT_EQ(reply_text(h::ai_anahtar_kaydet("sk-bir", redirecting.origin())), "null");
    const size_t before_b = b.seen().size();
    EXPECT_EQ(reply_text(ai::call_custom_ai(ai::CustomAiEnv{}, request(redirecting.origin() + "/v1"))),
              "ERR API hatası (HTTP 307 Temporary Redirect): moved");
    EXPECT_EQ(b.seen().size(), before_b) << "the redirect target got nothing";
    EXPECT_EQ(header(redirecting.seen().at(0), "Authorization"), "Bearer sk-bir");
  }

  // A key placed in the entry by another tool with a line break is never sent.
  seed(R"({"h":"http://127.0.0.1:)" + a_port + R"(","k":"sk\r\nX-Injected: 1"})");
  {
    // The seeded record names A's own origin, so the origin check passes and the failure comes
    // from the key's line break, which the JSON escapes turn into real control characters.
    const size_t before = a.seen().size();
    const std::string got = reply_text(ai::call_custom_ai(ai::CustomAiEnv{}, request(A + "/v1")));
    EXPECT_TRUE(got.starts_with("ERR Custom AI bağlantı hatası: ")) << got;
    EXPECT_EQ(a.seen().size(), before);
  }

  // An entry that is not a key record: the test says yes, the call goes without a key.
  seed("not json");
  EXPECT_EQ(reply_text(h::ai_anahtar_var()), "true");
  {
    // Two layers are checked: the read itself succeeds, and the optional inside it is empty.
    auto key = ai::read_ai_key(B);
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->has_value());
  }

  // ---- without a key ----
  ASSERT_EQ(reply_text(h::ai_anahtar_kaydet("", "http://example.com")), "null") << "deleting never looks at the address";
  EXPECT_EQ(lookup(), std::nullopt);
  EXPECT_EQ(reply_text(h::ai_anahtar_var()), "false");
  {
    EXPECT_EQ(reply_text(ai::call_custom_ai(ai::CustomAiEnv{}, request(" " + B + "/any ", nullptr))), R"("{\"other\":true}")");
    const auto seen = b.seen().back();
    EXPECT_EQ(header(seen, "Authorization"), "<none>");
    EXPECT_EQ(header(seen, "Content-Type"), "application/json");
    EXPECT_EQ(seen.body, "null");
    // Without a key redirects are followed, as the HTTP client does.
    LocalServer redirecting([&](const httplib::Request&, httplib::Response& res) {
      // The target and body checked below show that the followed request arrives at the new path
      // with its payload intact.
      res.status = 307;
      res.set_header("Location", B + "/moved");
    });
    EXPECT_EQ(reply_text(ai::call_custom_ai(ai::CustomAiEnv{}, request(redirecting.origin()))), R"("{\"other\":true}")");
    EXPECT_EQ(b.seen().back().target, "/moved");
    EXPECT_EQ(b.seen().back().body, R"({"messages":[],"model":"m"})");
  }
  // Without a key the empty address ends as a connection error, whereas the keyed call above
  // reported an invalid address.
  const std::string empty = reply_text(ai::call_custom_ai(ai::CustomAiEnv{}, request("")));
  EXPECT_TRUE(empty.starts_with("ERR Custom AI bağlantı hatası: ")) << empty;
  // Called from here rather than being a test of its own, because it relies on the entry just
  // deleted and a parallel test could find a key stored.
  answer_statuses_and_time_out();
}

