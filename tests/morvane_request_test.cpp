/*
 * Drives the account commands against a loopback server and a session store in memory. It covers
 * which paths may be asked, what goes out, how statuses and bodies become replies, and when the
 * stored session is replaced or removed. The store is the state the commands share: a test puts a
 * token in, sets any failures to inject, runs a command and reads back what is left. The server's
 * record then shows what was sent, or that nothing was. Where a session changes during a request,
 * the server's handler makes the change, so the order of events is fixed.
 */
#include <gtest/gtest.h>

#include "app/command_table.hpp"
#include "morvane/commands.hpp"
#include "morvane/request.hpp"
#include "morvane/service.hpp"
#include "os/credentials.hpp"
#include "os/http.hpp"
#include "morvane_fixture.hpp"
#include "reply_text.hpp"

using nlohmann::json;
using namespace morvane_test;

using test_support::text_of;

namespace {
// The program's request command, its arguments read by the table, working
// with `env` (the test's server and store) instead of the program's own.
morvane::Reply istek(const morvane::account::Env& env, const nlohmann::json& args) {
  // The context keeps a pointer to a const state, so the environment has to be added before the
  // state is moved into it.
  morvane::CommandState state;
  state.add(env);
  morvane::CommandContext ctx;
  ctx.state = std::make_shared<const morvane::CommandState>(std::move(state));
  // Going through the table means that the arguments are read from JSON as they are for the page,
  // including null and absent ones. The name must be in the table, as the result is used at once.
  return morvane::find_command("morvane_istek")->run(args, ctx);
}
}  // namespace

namespace {

// Its first part decodes to the user "ayse", which is where that name in the expected replies
// comes from.
const std::string kToken = token_for(R"({"u":"ayse"})");

TEST(MorvaneAllowList, Paths) {
  struct Case {
    std::string yol;
    bool allowed;
  };
  // /api/auth/me must match exactly up to a "?" or "#", while entries such as /api/panel/ are
  // prefixes that need their final slash; letter case counts in both. The prefix must stand at the
  // start, so one inside the query does not help. The row with a NUL gives its length, 14, because
  // a string built from the literal alone would end at the NUL and leave the allowed
  // "/api/panel/x".
  const Case cases[] = {
      {"/api/auth/me", true},
      {"/api/auth/me?x=1", true},
      {"/api/auth/me#top", true},
      {"/api/auth/me/", false},
      {"/api/auth/meX", false},
      {"/api/panel/", true},
      {"/api/panel", false},
      {"/API/panel/x", false},
      {"/api/Panel/x", false},
      {"/api/kick/", true},
      {"/api/masaustu/yenile", true},
      {"/api/public/realtime", true},
      {"/api/public/modlogs/kanal?limit=50", true},
      {"/api/other/x", false},
      {"api/panel/x", false},
      {"", false},
      {"?/api/panel/x", false},
      {"/api/panelx?/api/panel/", false},
      // traversal and separators before the query
      {"/api/panel/a..b", false},
      {"/api/panel/../auth/me", false},
      {"/api/panel//x", false},
      {"/api/panel/x\\y", false},
      {"/api/panel\\..\\x", false},
      // encoded dots, slashes and backslashes, any letter case
      {"/api/panel/%2E%2E/x", false},
      {"/api/panel/%2e./x", false},
      {"/api/panel/x%2Fy", false},
      {"/api/panel/x%2fy", false},
      {"/api/panel/x%5Cy", false},
      {"/api/panel/x%5cy", false},
      {"/api/panel/%252e", true},  // "%25" is a plain percent sign: one decoding gives "%2e", not a dot
      {"/api/panel/%20x", true},
      // after "?" or "#" only the character rule applies
      {"/api/panel/x?r=../y", true},
      {"/api/panel/x?r=%2e%2e%2f", true},
      {"/api/panel/x?a=b//c\\d", true},
      {"/api/panel/x#../../y", true},
      {"/api/panel/x#?..", true},
      {"/api/panel/..#x", false},
      {"/api/panel/..?x", false},
      // blanks and control characters anywhere
      {"/api/panel/x?q=a b", false},
      {"/api/panel/x y", false},
      {"/api/panel/x#a b", false},
      {"/api/panel/x\ty", false},
      {"/api/panel/x?\r\nCookie: a=b", false},
      {"/api/panel/x\ny", false},
      {std::string("/api/panel/x\0y", 14), false},
      {"/api/panel/x\x7fy", false},
      {"/api/panel/x\xc2\x85y", false},  // U+0085
      {"/api/panel/x\xc2\x9fy", false},  // U+009F
      {"/api/panel/x\xc2\xa0y", true},   // U+00A0 is above the refused range
      {"/api/panel/\xc3\xa7\xc4\x9f", true},  // "çğ"
      {"/api/panel/x\xffy", false},      // not UTF-8
  };
  // A plain expectation lets the remaining paths run after a mismatch. The quotes in the message
  // make an empty path or a blank at the end visible.
  for (const auto& c : cases) EXPECT_EQ(acc::is_allowed_path(c.yol), c.allowed) << '"' << c.yol << '"';
}

// What the page's `yontem` and `govde` become on the wire, and the two headers of every request.
TEST(MorvaneRequest, MethodBodyAndHeaders) {
  // One server and one store serve all the cases, so the record grows and each case counts from
  // where the previous one ended.
  TestServer server([](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  MemoryStore store;
  store.set(kToken);
  struct Case {
    json args;
    // An empty `content_length` means that the header was absent, while "0" means it was sent for
    // an empty body. A GET shows the first, a POST without `govde` the second.
    std::string method, body, content_length;
  };
  // The method is matched after upper-casing, and anything other than POST, PUT or DELETE goes out
  // as a GET, among them "patch", "HEAD" and the empty text. The body is sent as given, JSON or
  // not: {"k":1} is 7 bytes and "not json" 8, which are the lengths expected in the header.
  const Case cases[] = {
      {{{"yol", "/api/auth/me?x=1"}}, "GET", "", ""},
      {{{"yol", "/api/panel/a"}, {"yontem", nullptr}, {"govde", nullptr}}, "GET", "", ""},
      {{{"yol", "/api/panel/a"}, {"yontem", "post"}, {"govde", R"({"k":1})"}}, "POST", R"({"k":1})", "7"},
      {{{"yol", "/api/panel/a"}, {"yontem", "POST"}}, "POST", "", "0"},
      {{{"yol", "/api/panel/a"}, {"yontem", "Put"}, {"govde", "not json"}}, "PUT", "not json", "8"},
      {{{"yol", "/api/panel/a"}, {"yontem", "delete"}, {"govde", "{}"}}, "DELETE", "{}", "2"},
      {{{"yol", "/api/panel/a"}, {"yontem", "po\xc5\xbft"}}, "POST", "", "0"},  // "poſt" upper-cases to POST
      {{{"yol", "/api/panel/a"}, {"yontem", "patch"}}, "GET", "", ""},
      {{{"yol", "/api/panel/a"}, {"yontem", "HEAD"}}, "GET", "", ""},
      {{{"yol", "/api/panel/a"}, {"yontem", ""}}, "GET", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const size_t before = server.seen().size();
    const auto r = istek(store.env(server.origin()), c.args);
    ASSERT_TRUE(r.ok()) << r.error();
    const auto seen = server.seen();
    // Exactly one new request, which also makes the last entry of the record the one to examine.
    ASSERT_EQ(seen.size(), before + 1);
    const Seen& s = seen.back();
    EXPECT_EQ(s.method, c.method);
    // The target equals the given path with its query, so nothing is dropped or encoded again on
    // the way.
    EXPECT_EQ(s.target, c.args["yol"].get<std::string>());
    EXPECT_EQ(s.body, c.body);
    EXPECT_EQ(s.content_length, c.content_length);
    EXPECT_EQ(s.cookie, "morvane_session=" + kToken);
    EXPECT_EQ(s.content_type, "application/json");
  }
}

TEST(MorvaneRequest, StatusMapping) {
  // Hides nothing the test needs: what `istek` returns is morvane::Reply, while this local type
  // describes the server's side.
  struct Reply {
    int status;
    std::string body;
  };
  const std::map<std::string, Reply> replies{
      {"/api/panel/json", {200, R"({"b":[1,2],"a":"ç"})"}},
      {"/api/panel/list", {201, "[1,null]"}},
      {"/api/panel/html", {200, "<html>"}},
      {"/api/panel/empty", {204, ""}},
      {"/api/panel/missing", {404, R"({"error":"Kanal bulunamadı"})"}},
      {"/api/panel/plain404", {404, R"({"hata":"x"})"}},
      {"/api/panel/numerr", {500, R"({"error":5})"}},
      {"/api/panel/page500", {500, "<h1>oops</h1>"}},
      {"/api/panel/blocked", {403, R"({"error":"Platform engelledi"})"}},
      {"/api/panel/odd", {599, R"({"error":"tuhaf"})"}},
      {"/api/panel/oddplain", {599, ""}},
  };
  TestServer server([&](const httplib::Request& req, httplib::Response& res) {
    // The lookup throws for a path that is not in the map, so a new case needs an entry there too.
    const Reply& r = replies.at(req.path);
    res.status = r.status;
    res.set_content(r.body, "application/json");
  });
  MemoryStore store;
  store.set(kToken);
  struct Case {
    std::string yol;
    std::optional<std::string> reply_json;  // command's JSON text on success
    std::string error;
  };
  // A 2xx body has to parse as JSON, which is why the empty 204 fails like the HTML page. For the
  // other statuses, a text in `error` becomes the message and anything else gives the general one;
  // both end with the status. The first row sends "b" before "a" and gets them back sorted,
  // because the answer is parsed and written anew instead of being passed through.
  const Case cases[] = {
      {"/api/panel/json", R"({"a":"ç","b":[1,2]})", ""},
      {"/api/panel/list", "[1,null]", ""},
      {"/api/panel/html", std::nullopt, "Cevap çözümlenemedi: geçerli bir JSON değil (1. baytta)"},
      {"/api/panel/empty", std::nullopt, "Cevap çözümlenemedi: geçerli bir JSON değil (1. baytta)"},
      {"/api/panel/missing", std::nullopt, "Kanal bulunamadı (404 Not Found)"},
      {"/api/panel/plain404", std::nullopt, "İstek başarısız (404 Not Found)"},
      {"/api/panel/numerr", std::nullopt, "İstek başarısız (500 Internal Server Error)"},
      {"/api/panel/page500", std::nullopt, "İstek başarısız (500 Internal Server Error)"},
      {"/api/panel/blocked", std::nullopt, "Platform engelledi (403 Forbidden)"},
      {"/api/panel/odd", std::nullopt, "tuhaf (599 <unknown status code>)"},
      {"/api/panel/oddplain", std::nullopt, "İstek başarısız (599 <unknown status code>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yol);
    const auto r = istek(store.env(server.origin()), {{"yol", c.yol}});
    if (c.reply_json) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(text_of(r), *c.reply_json);
    } else {
      ASSERT_FALSE(r.ok()) << text_of(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
  // The store is shared by all the cases above, so this one check covers the 403, 404 and 500
  // answers together.
  EXPECT_EQ(store.get(), kToken) << "only a 401 may touch the stored session";
}

// Failures before anything reaches the service, and a service that is not there.
TEST(MorvaneRequest, RefusedBeforeSending) {
  // It would answer any request with success, so one that slipped through would show both in the
  // reply and in the record.
  TestServer server([](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  struct Case {
    const char* what;
    std::optional<std::string> stored;
    std::optional<std::string> open_error;
    std::string yol;
    std::string error;
  };
  // A stored value that cannot stand in a cookie header is treated like no session at all, with
  // the same text for the user. A store that cannot be opened is told apart from that, because
  // logging in again would not help there.
  const Case cases[] = {
      {"path refused", kToken, std::nullopt, "/api/panel/../x", "Geçersiz yol"},
      {"no session", std::nullopt, std::nullopt, "/api/panel/x", "Giriş yapılmamış"},
      {"stored value would inject a header", "abc\r\nX-Evil: 1", std::nullopt, "/api/panel/x", "Giriş yapılmamış"},
      {"stored value would add a cookie", "abc; admin=1", std::nullopt, "/api/panel/x", "Giriş yapılmamış"},
      {"store cannot be opened", kToken, "no Secret Service", "/api/panel/x", "Anahtarlık açılamadı: no Secret Service"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStore store;
    store.set(c.stored);
    store.open_error = c.open_error;
    const auto r = istek(store.env(server.origin()), {{"yol", c.yol}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    // Refusing is not forgetting: even an unusable stored value stays where it is.
    EXPECT_EQ(store.get(), c.stored);
  }
  EXPECT_TRUE(server.seen().empty()) << "nothing may be sent";

  MemoryStore store;
  store.set(kToken);
  // A failed connection says nothing about whether the session is still valid, so the token must
  // survive it.
  const auto r = istek(store.env(refused_origin()), {{"yol", "/api/panel/x"}});
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Bağlantı hatası: ")) << r.error();
  // The prefix alone would not tell the user the cause, so some text must follow it.
  EXPECT_GT(r.error().size(), std::string("Bağlantı hatası: ").size());
  EXPECT_EQ(store.get(), kToken);
}

// A 401 deletes the session it was sent with, never one stored while the request was under way.
TEST(MorvaneRequest, UnauthorizedForgetsOnlyTheSessionItCarried) {
  const std::string fresh = token_for(R"({"u":"yeni"})");
  struct Case {
    const char* what;
    // Runs inside the server's handler, after the request has left with the old token and before
    // its 401 returns. That places the change in the critical moment on each run, without relying
    // on timing.
    std::function<void(MemoryStore&)> meanwhile;
    std::optional<std::string> left;
  };
  // In the second row the request carried kToken, but the store holds `fresh` when the 401
  // arrives. The two differ, so nothing is deleted.
  const Case cases[] = {
      {"same session", [](MemoryStore&) {}, std::nullopt},
      {"paired anew meanwhile", [&](MemoryStore& s) { s.set(fresh); }, fresh},
      {"logged out meanwhile", [](MemoryStore& s) { s.set(std::nullopt); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStore store;
    store.set(kToken);
    TestServer server([&](const httplib::Request&, httplib::Response& res) {
      c.meanwhile(store);
      res.status = 401;
      res.set_content(R"({"error":"expired"})", "application/json");
    });
    const auto r = istek(store.env(server.origin()), {{"yol", "/api/public/x"}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Oturum süresi doldu — yeniden giriş yap");
    EXPECT_EQ(store.get(), c.left);
  }

  // The lasting effect of a 401: the first request empties the store, and the second then stops
  // before sending, which leaves the server with one recorded request.
  MemoryStore store;
  store.set(kToken);
  TestServer server([](const httplib::Request&, httplib::Response& res) { res.status = 401; });
  EXPECT_FALSE(istek(store.env(server.origin()), {{"yol", "/api/panel/a"}}).ok());
  const auto next = istek(store.env(server.origin()), {{"yol", "/api/panel/a"}});
  EXPECT_EQ(next.error(), "Giriş yapılmamış");
  EXPECT_EQ(server.seen().size(), 1u);
}

// The session cookie never leaves the service's origin, whatever a redirect says.
TEST(MorvaneRequest, RedirectsKeepTheCookieAtHome) {
  TestServer elsewhere([](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  std::string home_origin;
  // The redirect's target and status come from the query of the request itself, so a single server
  // covers each kind. The end page is checked first, as it has no such parameters.
  TestServer home([&](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/api/panel/end") return res.set_content(R"({"ok":true})", "application/json");
    res.set_redirect(req.get_param_value("to"), std::stoi(req.get_param_value("code")));
  });
  const std::string port = std::to_string(home.port());
  struct Case {
    const char* what;
    std::string location;
    int code;
    std::string error;  // empty: followed and answered
  };
  const Case cases[] = {
      {"another port", elsewhere.origin() + "/api/panel/end", 302, "İstek başarısız (302 Found)"},
      {"another host, same port", "http://localhost:" + port + "/api/panel/end", 307,
       "İstek başarısız (307 Temporary Redirect)"},
      {"another scheme", "https://127.0.0.1:" + port + "/api/panel/end", 301, "İstek başarısız (301 Moved Permanently)"},
      {"same origin", home.origin() + "/api/panel/end", 302, ""},
      {"same origin, relative", "/api/panel/end", 308, ""},
  };
  MemoryStore store;
  store.set(kToken);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = home.seen().size();
    // The location holds characters such as ":" and "/", so it is encoded to travel as one query
    // value; the server decodes it when reading the parameter. The path rules do not look at
    // slashes after the "?".
    const std::string yol = "/api/panel/go?code=" + std::to_string(c.code) + "&to=" + morvane::http::percent_encode(c.location);
    const auto r = istek(store.env(home.origin()), {{"yol", yol}});
    const auto seen = home.seen();
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(text_of(r), R"({"ok":true})");
      // Two new requests: the one that was redirected and the one that followed it, which must
      // carry the cookie again.
      ASSERT_EQ(seen.size(), before + 2);
      EXPECT_EQ(seen.back().cookie, "morvane_session=" + kToken);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
      EXPECT_EQ(seen.size(), before + 1) << "the redirect must not be followed";
    }
  }
  // Checks the other server's own record, since an unfollowed redirect in the reply alone would
  // not prove that no request reached it.
  EXPECT_TRUE(elsewhere.seen().empty());
}

TEST(MorvaneToken, UserFromToken) {
  struct Case {
    std::string token;
    std::optional<std::string> user;
  };
  // The text before the first "." is decoded as URL-safe base64 without padding, and `u` must be a
  // text inside a JSON object. The decoding is strict: the 14 characters of "eyJ1IjoiYWIifQ" carry
  // 84 bits for 10 bytes, which leaves 4 bits that must be zero. Ending in "R" instead of "Q" sets
  // one of them, so that token has no user.
  const Case cases[] = {
      {token_for(R"({"u":"ayse"})"), "ayse"},
      {token_for(R"({"u":"ayse"})", ""), "ayse"},  // no ".": the whole token
      {token_for(R"({"u":"ayse"})", ".a.b"), "ayse"},
      {token_for(R"({"u":"Çağrı","x":1})"), "Çağrı"},
      {"eyJ1Ijoifn5-PyJ9.s", "~~~?"},  // URL-safe alphabet
      {"eyJ1Ijoifn5+PyJ9.s", std::nullopt},  // standard alphabet
      {"eyJ1IjoiYWIifQ==.s", std::nullopt},  // padded
      {"eyJ1IjoiYWIifQ.s", "ab"},
      {"eyJ1IjoiYWIifR.s", std::nullopt},  // non-zero trailing bits
      {"eyJ1IjoiYWIifQ=", std::nullopt},
      {token_for(R"({"x":"a"})"), std::nullopt},  // no `u`
      {token_for(R"({"u":5})"), std::nullopt},
      {token_for(R"({"u":null})"), std::nullopt},
      {token_for(R"(["u"])"), std::nullopt},
      {token_for(R"("u")"), std::nullopt},
      {token_for("not json"), std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"!!!", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(acc::user_from_token(c.token), c.user) << c.token;
}

TEST(MorvaneSession, StatusSaveAndLogout) {
  // A usable token without a user name: it counts as logged in, with a null `kullanici`.
  const std::string nameless = token_for(R"({"x":1})");
  struct Status {
    const char* what;
    std::optional<std::string> stored;
    std::optional<std::string> open_error;
    std::string reply;
  };
  // The status command does not fail. A store that cannot be opened and a value that is no token
  // both read as logged out, so the page gets an answer it can show.
  const Status statuses[] = {
      {"none", std::nullopt, std::nullopt, R"({"girisli":false,"kullanici":null})"},
      {"with a user", kToken, std::nullopt, R"({"girisli":true,"kullanici":"ayse"})"},
      {"name unreadable", nameless, std::nullopt, R"({"girisli":true,"kullanici":null})"},
      {"not a token", "a b", std::nullopt, R"({"girisli":false,"kullanici":null})"},
      {"store cannot be opened", kToken, "boom", R"({"girisli":false,"kullanici":null})"},
  };
  for (const auto& c : statuses) {
    SCOPED_TRACE(c.what);
    MemoryStore store;
    store.set(c.stored);
    store.open_error = c.open_error;
    const auto r = acc::oturum_durumu(store.env());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(text_of(r), c.reply);
  }

  struct Save {
    const char* what;
    std::string oturum;
    std::optional<std::string> open_error, write_error;
    std::string result;  // reply JSON or error text
    bool stored;
  };
  // A value of nothing but blanks is called empty, and that includes Unicode ones: the row holds
  // U+3000, U+00A0 and U+2028. A token with blanks around it is not trimmed but refused, as are
  // line breaks and semicolons, which would end the cookie's value in the header.
  const Save saves[] = {
      {"token", kToken, {}, {}, R"({"girisli":true,"kullanici":"ayse"})", true},
      {"token without a name", nameless, {}, {}, R"({"girisli":true,"kullanici":null})", true},
      {"empty", "", {}, {}, "Boş oturum", false},
      {"blanks", " \t\n", {}, {}, "Boş oturum", false},
      {"Unicode blanks", "\xe3\x80\x80\xc2\xa0\xe2\x80\xa8", {}, {}, "Boş oturum", false},
      {"blanks around", " " + kToken + " ", {}, {}, "Geçersiz oturum", false},
      {"header injection", kToken + "\r\nX-Evil: 1", {}, {}, "Geçersiz oturum", false},
      {"second cookie", kToken + ";admin=1", {}, {}, "Geçersiz oturum", false},
      {"store cannot be opened", kToken, "boom", {}, "Anahtarlık açılamadı: boom", false},
      {"write fails", kToken, {}, "locked", "Oturum kaydedilemedi: locked", false},
  };
  for (const auto& c : saves) {
    SCOPED_TRACE(c.what);
    MemoryStore store;
    store.open_error = c.open_error;
    store.write_error = c.write_error;
    const auto r = acc::oturum_kaydet(store.env(), c.oturum);
    EXPECT_EQ(text_of(r), c.result);
    // The store starts empty in each case, so an empty one afterwards proves that a refused or
    // failed save wrote nothing.
    EXPECT_EQ(store.get(), c.stored ? std::optional(c.oturum) : std::nullopt);
  }

  struct Logout {
    const char* what;
    std::optional<std::string> stored;
    std::optional<std::string> open_error, remove_error;
    std::optional<std::string> error;
  };
  // Having nothing to delete is a success, so the two errors come only from the store itself: one
  // from opening it, the other from the removal.
  const Logout logouts[] = {
      {"stored", kToken, {}, {}, std::nullopt},
      {"none stored", std::nullopt, {}, {}, std::nullopt},
      {"store cannot be opened", kToken, "boom", {}, "Anahtarlık açılamadı: boom"},
      {"delete fails", kToken, {}, "denied", "Çıkış yapılamadı: denied"},
  };
  for (const auto& c : logouts) {
    SCOPED_TRACE(c.what);
    MemoryStore store;
    store.set(c.stored);
    store.open_error = c.open_error;
    store.remove_error = c.remove_error;
    const auto r = acc::cikis(store.env());
    if (c.error) {
      EXPECT_EQ(r.error(), *c.error);
      // A failed logout must leave the session in place, in agreement with the error the user
      // sees.
      EXPECT_EQ(store.get(), c.stored);
    } else {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(text_of(r), "null");
      EXPECT_EQ(store.get(), std::nullopt);
      // Logging out again finds an empty store and still succeeds, so repeating the command does
      // no harm.
      EXPECT_EQ(text_of(acc::cikis(store.env())), "null") << "a second logout";
    }
  }
}

TEST(MorvaneSession, Refresh) {
  // Names the same user as kToken but carries an extra field, so the two texts differ and the
  // store shows which of them it holds.
  const std::string renewed = token_for(R"({"u":"ayse","v":2})");
  const std::string other = token_for(R"({"u":"baska"})");
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::function<void(MemoryStore&)> meanwhile;
    std::string result;  // reply JSON or error text
    std::optional<std::string> left;
  };
  // Only a 401 clears the session; an answer without a usable `oturum` keeps the old one. In the
  // last two rows the new token is dropped because the store no longer holds the one that was
  // sent. The reply then describes what is stored now: user "baska" after a new pairing, logged
  // out after a logout.
  const Case cases[] = {
      {"renewed", 200, json{{"oturum", renewed}}.dump(), [](MemoryStore&) {},
       R"({"girisli":true,"kullanici":"ayse"})", renewed},
      {"no oturum", 200, R"({"ok":true})", [](MemoryStore&) {}, "Sunucu oturum döndürmedi", kToken},
      {"oturum not a text", 200, R"({"oturum":5})", [](MemoryStore&) {}, "Sunucu oturum döndürmedi", kToken},
      {"oturum not a token", 200, R"({"oturum":"a\r\nb"})", [](MemoryStore&) {}, "Sunucu oturum döndürmedi", kToken},
      {"answer not an object", 200, "[]", [](MemoryStore&) {}, "Sunucu oturum döndürmedi", kToken},
      {"expired", 401, "", [](MemoryStore&) {}, "Oturum süresi doldu — yeniden giriş yap", std::nullopt},
      {"server error", 500, R"({"error":"bakım"})", [](MemoryStore&) {}, "bakım (500 Internal Server Error)", kToken},
      // a late answer must not undo what happened while it was on its way
      {"paired anew meanwhile", 200, json{{"oturum", renewed}}.dump(), [&](MemoryStore& s) { s.set(other); },
       R"({"girisli":true,"kullanici":"baska"})", other},
      {"logged out meanwhile", 200, json{{"oturum", renewed}}.dump(), [](MemoryStore& s) { s.set(std::nullopt); },
       R"({"girisli":false,"kullanici":null})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStore store;
    store.set(kToken);
    TestServer server([&](const httplib::Request&, httplib::Response& res) {
      // The request has already arrived with its cookie at this point, so the change can affect
      // only how the answer is handled.
      c.meanwhile(store);
      res.status = c.status;
      res.set_content(c.body, "application/json");
    });
    const auto r = acc::oturum_yenile(store.env(server.origin()));
    EXPECT_EQ(text_of(r), c.result);
    EXPECT_EQ(store.get(), c.left);
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/api/masaustu/yenile");
    // The cookie is the token from before the request, also in the cases where the store changed
    // during it.
    EXPECT_EQ(seen[0].cookie, "morvane_session=" + kToken);
  }
}

// A store that takes an access and does not answer it in time (a keyring
// waiting on its unlock prompt) is answered like one that cannot be opened,
// whichever access it was; nothing is sent without the session. The time-out
// is told by its kind: a store failing with the same words is not one.
TEST(MorvaneSession, AStoreThatDoesNotAnswerIsAnsweredLikeOneThatCannotBeOpened) {
  // Taken from the program itself, so the test follows its wording and, more to the point, its
  // kind.
  const morvane::Failure silent = morvane::credentials::unanswered();
  const std::string unopened = "Anahtarlık açılamadı: " + silent.text;
  const std::string logged_out = R"({"girisli":false,"kullanici":null})";
  TestServer server([](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  struct Case {
    const char* what;
    // A pointer to a member picks which access of the store fails, so that one loop can cover
    // reading, writing and removing.
    std::optional<std::string> MemoryStore::*failing;
    morvane::Failure error;
    std::function<morvane::Reply(const acc::Env&)> command;
    std::string result;  // reply JSON or error text
  };
  const auto request = [](const acc::Env& env) { return istek(env, {{"yol", "/api/panel/x"}}); };
  // The third row is the telling one: it fails with the time-out's words but the ordinary kind,
  // and gets the same answer as any refused read. Opening succeeds in all the rows, so the text
  // about opening comes from the later access. The status command again answers as logged out
  // instead of failing.
  const Case cases[] = {
      {"request, read", &MemoryStore::read_error, silent, request, unopened},
      {"request, read refused", &MemoryStore::read_error, morvane::fail("locked"), request, "Giriş yapılmamış"},
      {"request, read refused in the time-out's words", &MemoryStore::read_error, morvane::fail(silent.text), request,
       "Giriş yapılmamış"},
      {"refresh, read", &MemoryStore::read_error, silent, acc::oturum_yenile, unopened},
      {"status, read", &MemoryStore::read_error, silent, acc::oturum_durumu, logged_out},
      {"save, write", &MemoryStore::write_error, silent,
       [](const acc::Env& env) { return acc::oturum_kaydet(env, kToken); }, unopened},
      {"logout, remove", &MemoryStore::remove_error, silent, acc::cikis, unopened},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStore store;
    store.set(kToken);
    store.*c.failing = c.error.text;
    // Text and kind must be set together, since the store builds its failure from both; the kind
    // alone tells a time-out from a refusal.
    store.error_kind = c.error.kind;
    EXPECT_EQ(text_of(c.command(store.env(server.origin()))), c.result);
    // An access without an answer does not prove that the session is gone, so the token stays for
    // the next try.
    EXPECT_EQ(store.get(), kToken);
  }
  EXPECT_TRUE(server.seen().empty()) << "nothing may be sent without the session";
}

TEST(MorvaneService, PublicGetCarriesNoSessionAndMapsNothing) {
  TestServer server([](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("nope", "text/plain");
  });
  // A 404 is still a successful result here: status and body come back untouched and the caller
  // judges them. An error would mean that no answer arrived at all.
  const auto out = acc::public_get_at(server.origin(), acc::kPathRealtime, test_support::answered_ms());
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->status, 404);
  EXPECT_EQ(out->body, "nope");
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/api/public/realtime");
  EXPECT_FALSE(seen[0].has_cookie);
  // An empty text means that the header was absent, unlike the requests made with a session, which
  // send it even on a GET.
  EXPECT_EQ(seen[0].content_type, "");
}

}  // namespace

namespace {

// The same for the account service's answers: the request's failure text, no crash.
TEST(MorvaneRequest, DeeplyNestedAnswerIsRefused) {
  // The brackets are balanced, so this is valid JSON and its depth of 100,000 is the sole reason
  // to refuse it. A parser that calls itself for each level could run out of stack here, which is
  // why the depth has to be limited while reading.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  TestServer server([&](const httplib::Request&, httplib::Response& res) { res.set_content(deep, "application/json"); });
  MemoryStore store;
  store.set(kToken);
  const auto r = istek(store.env(server.origin()), {{"yol", "/api/panel/x"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Cevap çözümlenemedi: iç içe yapı 512 düzeyi aşıyor");
}

}  // namespace
