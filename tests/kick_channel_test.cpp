// Channel lookup against a loopback server: what goes on the wire and which
// text each kind of answer turns into.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "app/command_table.hpp"
#include "commands/kick_platform.hpp"
#include "local_server.hpp"
#include "lib/command.hpp"
#include "reply_text.hpp"

using test_support::answer;
using test_support::answered_ms;
using test_support::partly_stalled_ms;
using test_support::LocalServer;
using test_support::stalled_ms;
using nlohmann::json;

using test_support::text_of;

namespace {

// Folds both outcomes into one string, so a test compares a single value and a mismatch prints
// what came back. A success is wrapped as "<ok: ...>", which keeps it apart from the failure
// texts: an empty object reads "<ok: {}>". It is a template so that it takes a result of any JSON
// type that has dump().
template <class Json>
std::string error_of(const morvane::Result<Json>& r) {
  if (!r) return r.error();
  return "<ok: " + r->dump() + ">";
}

TEST(KickChannelLookup, FailureTextsInTheirOrder) {
  struct Case {
    const char* what;
    LocalServer::StallingHandler handler;
    std::string expected;  // the whole text, or its prefix when `prefix_only`
    bool prefix_only = false;
    std::string also_contains = {};
    // Cases that answer at once keep this default; the stalling ones pass a time-out of their own.
    long timeout_ms = answered_ms();
  };
  // The status is judged before the body: 404 first, then anything else outside 2xx, and only then
  // whether the body is JSON. So a 404 with a valid object is still a missing channel, and an
  // empty 204 passes the status check and fails as a page that is not JSON. The "(403)" in that
  // last text is fixed wording, not the status received.
  const Case cases[] = {
      {"404 comes before the success range, whatever the body", answer(404, R"({"id":1})"),
       "Kanal bulunamadı (404)"},
      {"403 with the bare number", answer(403, "<html>blocked</html>", "text/html"), "Kick erişimi engelledi (403)"},
      {"any other non-2xx status", answer(500, "{}"), "Kick erişimi engelledi (500)"},
      {"a 3xx that is not followed (no Location)", answer(304, ""), "Kick erişimi engelledi (304)"},
      {"HTML instead of JSON carries (403) whatever the status was",
       answer(200, "<!doctype html><title>Just a moment...</title>", "text/html"),
       "Kick JSON yerine başka bir sayfa döndü (403)"},
      {"an empty 2xx body is not JSON either", answer(204, ""), "Kick JSON yerine başka bir sayfa döndü (403)"},
      {"no answer at all within the time-out",
       [](const httplib::Request&, httplib::Response& res, LocalServer& s) {
         // httplib writes the head after the handler returns, so stalling here holds back the
         // status line as well. The client has no answer at all, and the text is the one for a
         // failed request, not for an unread body.
         s.stalled();
         res.set_content("{}", "application/json");
       },
       "Kullanıcı bilgisi alınamadı: ", true, "timed out", stalled_ms()},
      {"the time-out runs out while the body is read",
       [](const httplib::Request&, httplib::Response& res, LocalServer& s) {
         res.set_chunked_content_provider("application/octet-stream", [&s](size_t offset, httplib::DataSink& sink) {
           // The provider is called again with the offset advanced by what was written. The first
           // call sends the 6 bytes of {"id": and the second, at offset 6, stalls, so the time-out
           // falls in the middle of the body.
           if (offset == 0) {
             sink.write("{\"id\":", 6);
             return true;
           }
           s.stalled();
           sink.done();
           return true;
         });
       },
       "Cevap okunamadı: ", true, "timed out", partly_stalled_ms()},
      {"the head arrived but no body byte before the time-out",
       [](const httplib::Request&, httplib::Response& res, LocalServer& s) {
         // With a content provider the head goes out before the first call to it. Stalling before
         // any write therefore gives a status and no body, which must be reported as a body that
         // could not be read.
         res.set_chunked_content_provider("application/json", [&s](size_t, httplib::DataSink& sink) {
           s.stalled();
           sink.done();
           return true;
         });
       },
       "Cevap okunamadı: ", true, "timed out", partly_stalled_ms()},
      {"a 404 whose body stalls is still a missing channel",
       [](const httplib::Request&, httplib::Response& res, LocalServer& s) {
         // The status alone settles this case, so the expected text is exact and mentions no
         // time-out, although the body stalls just as in the case above.
         res.status = 404;
         res.set_chunked_content_provider("application/json", [&s](size_t, httplib::DataSink& sink) {
           s.stalled();
           sink.done();
           return true;
         });
       },
       "Kanal bulunamadı (404)", false, {}, partly_stalled_ms()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LocalServer server(c.handler);
    const std::string text = error_of(morvane::kick::get_user_info(server.origin(), "someone", c.timeout_ms));
    // After the prefix comes the transport's own wording, which is not pinned down beyond the part
    // named in also_contains.
    if (c.prefix_only) {
      EXPECT_TRUE(text.starts_with(c.expected)) << text;
      EXPECT_NE(text.find(c.also_contains), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, c.expected);
    }
  }
}

TEST(KickChannelLookup, RequestNotSentNamesTheTransportError) {
  // The origin is copied out before the server goes out of scope, which leaves a well-formed
  // address where the connection fails.
  std::string base;
  {
    LocalServer gone(answer(200, "{}"));
    base = gone.origin();
  }  // nothing listens there any more
  const std::string text = error_of(morvane::kick::get_user_info(base, "someone", answered_ms()));
  EXPECT_TRUE(text.starts_with("Kullanıcı bilgisi alınamadı: ")) << text;
  // The prefix alone would tell the user nothing, so some reason has to follow it.
  EXPECT_GT(text.size(), std::string("Kullanıcı bilgisi alınamadı: ").size()) << text;
}

TEST(KickChannelLookup, NameIsTrimmedAndStaysOnePathSegment) {
  struct Case {
    std::string name;
    std::string target;
  };
  // Trimming comes first, then each byte outside the unreserved set is percent-encoded: ş is the
  // two bytes C5 9F and becomes %C5%9F. A percent sign is encoded as well, so x%2Fy goes out as
  // x%252Fy and is not taken for a slash. A name that is empty after trimming is still sent, as a
  // bare trailing slash.
  const Case cases[] = {
      {"  trainwreck\t\n", "/api/v2/channels/trainwreck"},
      {"\u00a0\u3000xqc\u2003", "/api/v2/channels/xqc"},  // Unicode blanks count too
      {"a/b?c#d", "/api/v2/channels/a%2Fb%3Fc%23d"},
      {"şeker", "/api/v2/channels/%C5%9Feker"},
      {"a b", "/api/v2/channels/a%20b"},
      {"x%2Fy", "/api/v2/channels/x%252Fy"},
      {"Ab-9._~", "/api/v2/channels/Ab-9._~"},
      {"", "/api/v2/channels/"},
      {" \t ", "/api/v2/channels/"},
      // Dot segments would be folded away by the URL layer and climb out of
      // the channel path; as a whole name they are sent encoded.
      {"..", "/api/v2/channels/%2E%2E"},
      {".", "/api/v2/channels/%2E"},
      {" .. ", "/api/v2/channels/%2E%2E"},
      {"...", "/api/v2/channels/..."},
  };
  LocalServer server(answer(200, "{}"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(error_of(morvane::kick::get_user_info(server.origin(), c.name, answered_ms())), "<ok: {}>");
    ASSERT_FALSE(server.seen().empty());
    // One server serves all the cases and its list of requests grows, so the newest entry belongs
    // to this case. The check above it matters, since back() on an empty list is undefined.
    const auto last = server.seen().back();
    EXPECT_EQ(last.method, "GET");
    EXPECT_EQ(last.target, c.target);
  }
}

// A name longer than the page's input takes is refused before anything is
// sent; every name up to the limit is asked for. The limit counts UTF-16 units
// of the trimmed name, as the page counts its input.
TEST(KickChannelLookup, NameOverTheLimitIsRefusedWithNothingSent) {
  const std::string emoji = "\U0001F600";  // two UTF-16 units
  auto times = [](const std::string& piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  const size_t limit = morvane::kick::kMaxChannelNameUnits;
  const std::string refusal = "Kanal adı çok uzun: 64 karakter sınırını aşıyor";
  struct Case {
    const char* what;
    std::string name;
    bool sent;
  };
  // With the limit of 64 that the refusal names, 64 times ş is 128 bytes and passes, so bytes are
  // not what is counted. 32 emoji make 64 units and pass; 63 letters and one emoji make 65 and are
  // refused, though they are 64 characters. The blanks around a name do not count.
  const Case cases[] = {
      {"at the limit", std::string(limit, 'a'), true},
      {"at the limit, blanks around it", " \t\u3000" + std::string(limit, 'a') + "\u00a0\n", true},
      {"two-byte letters at the limit", times("ş", limit), true},
      {"letters outside the BMP count two units each", times(emoji, limit / 2), true},
      {"one past the limit", std::string(limit + 1, 'a'), false},
      {"one past with two-byte letters", times("ş", limit + 1), false},
      {"the last letter's second unit is one too many", std::string(limit - 1, 'a') + emoji, false},
      {"megabytes of a name", std::string(4 << 20, 'a'), false},
      {"megabytes of a name that percent-encoding triples", std::string(4 << 20, '/'), false},
  };
  LocalServer server(answer(200, "{}"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The server is shared, so a case is judged by how much the count grows: by one for a name
    // that is sent, by none for a refused one.
    const size_t before = server.seen().size();
    const std::string text = error_of(morvane::kick::get_user_info(server.origin(), c.name, answered_ms()));
    if (c.sent) {
      EXPECT_EQ(text, "<ok: {}>");
      EXPECT_EQ(server.seen().size(), before + 1);
    } else {
      EXPECT_EQ(text, refusal);
      EXPECT_EQ(server.seen().size(), before) << "nothing is sent for a name that cannot exist";
    }
  }
}

// The back end asks for every name the connect screen takes: both use one limit.
TEST(KickChannelLookup, TheLimitIsTheConnectScreens) {
  // Reads the page's source text from the source tree, so the two constants are compared without
  // building the page.
  const std::string path = std::string(MORVANE_SOURCE_DIR) + "/frontend/src/chat/views/connectInput.ts";
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::smatch m;
  // The declaration has to match this pattern literally, so renaming or reformatting it in the
  // page's source fails here. The match holds iterators into source, which must outlive it.
  ASSERT_TRUE(std::regex_search(source, m, std::regex(R"(export const CONNECT_INPUT_LIMIT = (\d+);)"))) << path;
  EXPECT_EQ(std::stoul(m[1].str()), morvane::kick::kMaxChannelNameUnits);
}

TEST(KickChannelLookup, SendsThePlatformClientHeaders) {
  LocalServer server(answer(200, "{}"));
  ASSERT_EQ(error_of(morvane::kick::get_user_info(server.origin(), "x", answered_ms())), "<ok: {}>");
  const auto seen = server.seen().at(0);
  auto header = [&](const char* name) {
    auto it = seen.headers.find(name);
    return it == seen.headers.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(header("Accept"), "application/json");
  EXPECT_EQ(header("Content-Type"), "application/json");
  EXPECT_EQ(header("User-Agent"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/120.0.0.0 Safari/537.36");
  // Origin and Referer follow the site that was passed in, not a fixed address; Referer ends in a
  // slash and Origin does not.
  EXPECT_EQ(header("Origin"), server.origin());
  EXPECT_EQ(header("Referer"), server.origin() + "/");
  EXPECT_EQ(header("Accept-Language"), "en-US,en;q=0.9,tr;q=0.8");
  EXPECT_EQ(header("Sec-Fetch-Dest"), "empty");
  EXPECT_EQ(header("Sec-Fetch-Mode"), "cors");
  EXPECT_EQ(header("Sec-Fetch-Site"), "same-origin");
}

// The record goes to the page as the platform sent it, members in the platform's order.
TEST(KickChannelLookup, AnyJsonValueIsHandedOnCompactInThePlatformsOrder) {
  struct Case {
    std::string body;
    std::string reply;
  };
  const Case cases[] = {
      {R"({ "user": {"username":"Şen", "bio": null}, "id": 7, "chatroom": {"id": 99} })",
       R"({"user":{"username":"Şen","bio":null},"id":7,"chatroom":{"id":99}})"},
      // as the platform writes it: escaped slashes and \u escapes, is_banned at the top level
      {R"({"id":668,"slug":"xqc","is_banned":false,"user":{"username":"xQc","profile_pic":"https:\/\/files.kick.com\/a.webp","bio":"\u015eampiyon"},"chatroom":{"id":668,"subscribers_mode":false},"verified":true})",
       R"({"id":668,"slug":"xqc","is_banned":false,"user":{"username":"xQc","profile_pic":"https://files.kick.com/a.webp","bio":"Şampiyon"},"chatroom":{"id":668,"subscribers_mode":false},"verified":true})"},
      {"null", "null"},
      {"[1, 2.5, \"x\"]", R"([1,2.5,"x"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    LocalServer server(answer(200, c.body));
    auto r = morvane::kick::get_user_info(server.origin(), "x", answered_ms());
    ASSERT_TRUE(r.ok()) << error_of(r);
    EXPECT_EQ(text_of(morvane::Reply(*r)), c.reply);
  }
}

}  // namespace

namespace {

// A valid answer nested 100,000 deep would overflow the stack when the reply
// is written out again: it is refused like any other unreadable page.
TEST(KickChannelLookup, DeeplyNestedAnswerIsRefused) {
  // Every bracket is closed and the status is 200, so the depth is the one reason left to refuse
  // it.
  std::string deep(100'000, '[');
  deep += std::string(100'000, ']');
  LocalServer server(answer(200, deep));
  EXPECT_EQ(error_of(morvane::kick::get_user_info(server.origin(), "x", answered_ms())),
            "Kick JSON yerine başka bir sayfa döndü (403)");
}

}  // namespace

namespace {

// The program's own table line for the lookup, with the site taken from the
// call's state: a state of its own sends the request to the test's server.
TEST(KickChannelLookup, TheCommandAsksTheSiteOfItsState) {
  LocalServer server(answer(200, R"({"id": 7, "chatroom": {"id": 99}})"));
  auto state = std::make_shared<morvane::CommandState>();
  // Carries both the site and the time-out, which the command's arguments do not include.
  state->add(morvane::kick::ChannelLookup{server.origin(), answered_ms()});
  std::optional<morvane::Reply> reply;
  morvane::CommandRequest req{"get_user_info", {{"username", " şeker "}}, {}, [&](const morvane::Reply& r) { reply = r; }};
  // Has to be set before req is moved into the dispatcher.
  req.context.state = state;
  // The last argument runs the task on the spot, so the reply has been delivered by the time the
  // call returns. That lets the test read it without waiting, and keeps the callback's reference
  // to the local variable valid.
  ASSERT_TRUE(morvane::command_dispatcher(morvane::command_table(), std::move(req),
                                          [](std::function<void()> task) { task(); }));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(text_of(*reply), R"({"id":7,"chatroom":{"id":99}})");
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  // The blanks around the name in the arguments are gone, so the command goes through the same
  // trimming and encoding as a direct call.
  EXPECT_EQ(seen[0].target, "/api/v2/channels/%C5%9Feker");
  const auto origin = seen[0].headers.find("Origin");
  ASSERT_NE(origin, seen[0].headers.end());
  EXPECT_EQ(origin->second, server.origin());
}

}  // namespace
