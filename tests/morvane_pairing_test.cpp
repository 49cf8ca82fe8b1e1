/*
 * Exercises pairing this device with the account service: making a code, building the address that
 * carries it, naming the device, registering the code and polling until a session arrives. The
 * requests go to loopback servers that record them, and a received session lands in a store in
 * memory. A test fills the store and its injected failures first, runs one command, then compares
 * the reply text, the recorded request and what the store holds. The device name depends on
 * environment variables, so tests that rely on it change them for one scope and have them
 * restored.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <set>

#include "build_config.hpp"
#include "morvane/commands.hpp"
#include "morvane_fixture.hpp"
#include "program_command.hpp"
#include "reply_text.hpp"

using nlohmann::json;
using namespace morvane_test;

using test_support::text_of;

namespace {

// Sets or unsets environment variables for one scope and puts them back after.
class EnvVars {
 public:
  // A null value unsets the variable. The old value is copied into a string before the change,
  // because the pointer from getenv may not outlive a setenv or unsetenv. List a name once: a
  // second entry would save the value set by the first.
  EnvVars(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
  }
  ~EnvVars() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  // An empty optional means the variable did not exist, which differs from one that was set to an
  // empty text.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Works out what device_name must return when neither variable is set, so that the test holds on a
// machine with any name.
std::string host_name() {
  // The array is one byte longer than the longest name and starts as zeros. Passing its size less
  // one leaves the last byte zero, so the text ends even if gethostname cuts the name short.
  char host[HOST_NAME_MAX + 1] = {0};
  if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return "Masaüstü";
  return host;
}

TEST(MorvanePairing, CodeAndAddress) {
  std::set<std::string> codes;
  for (int i = 0; i < 2; ++i) {
    const auto r = morvane::handlers::morvane_kod_uret();
    ASSERT_TRUE(r.ok()) << r.error();
    const std::string code = json::parse(text_of(r)).get<std::string>();
    EXPECT_EQ(code.size(), 43u);
    // This alphabet passes through percent-encoding unchanged, which is why the address below can
    // be expected to hold the code as it is.
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << code;
    EXPECT_EQ(acc::eslesme_adresi("https://s.example", code), "https://s.example/masaustu?kod=" + code);
    codes.insert(code);
  }
  EXPECT_EQ(codes.size(), 2u);

  // Encoding works on UTF-8 bytes: the blank becomes %20 rather than a plus sign, a real plus
  // becomes %2B, and "ç" gives two escapes, %C3%A7.
  EXPECT_EQ(acc::eslesme_adresi("https://s.example", "a b+c/ç"), "https://s.example/masaustu?kod=a%20b%2Bc%2F%C3%A7");
  const auto r = test_support::run_command("morvane_eslesme_adresi", {{"kod", "x y"}});
  ASSERT_TRUE(r.ok());
  // A command replies with JSON text, so the expected address is dumped as a JSON string, quotes
  // included.
  EXPECT_EQ(text_of(r), json(std::string(morvane::build::kServiceOrigin) + "/masaustu?kod=x%20y").dump());
}

TEST(MorvanePairing, DeviceName) {
  struct Case {
    const char* computername;
    const char* hostname;
    std::string expected;
  };
  // The order is COMPUTERNAME, then HOSTNAME, then the system's host name.
  const Case cases[] = {
      {"PC-1", "host-1", "PC-1"},
      {" Ayşe PC ", nullptr, " Ayşe PC "},  // used as it is
      {nullptr, "host-1", "host-1"},
      {"\xff\xfe", "host-1", "host-1"},  // not UTF-8: the next source
      {nullptr, nullptr, host_name()},
  };
  for (const auto& c : cases) {
    EnvVars env{{"COMPUTERNAME", c.computername}, {"HOSTNAME", c.hostname}};
    EXPECT_EQ(acc::device_name(), c.expected);
  }
}

TEST(MorvanePairing, RegisterCode) {
  // The handler reads this variable by reference, so one server gives a different status once the
  // test changes it between requests.
  int status = 200;
  TestServer server([&](const httplib::Request&, httplib::Response& res) { res.status = status; });
  MemoryStore store;
  // A session is stored on purpose: with an empty store, a missing cookie would prove nothing.
  store.set(token_for(R"({"u":"ayse"})"));
  // The quotes in the name must come out escaped in the request body, while the "+" of the code
  // stays as it is, since JSON needs no percent-encoding.
  EnvVars env{{"COMPUTERNAME", "Masa \"1\""}};

  const auto ok = acc::kod_kaydet(store.env(server.origin()), "k+1");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(text_of(ok), "null");
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/masaustu/kod");
  EXPECT_EQ(seen[0].body, R"({"cihaz":"Masa \"1\"","kod":"k+1"})");
  EXPECT_EQ(seen[0].content_type, "application/json");
  EXPECT_FALSE(seen[0].has_cookie) << "pairing never carries the session";

  status = 409;
  EXPECT_EQ(acc::kod_kaydet(store.env(server.origin()), "k").error(), "Eşleştirme başlatılamadı (409 Conflict)");
  status = 599;
  EXPECT_EQ(acc::kod_kaydet(store.env(server.origin()), "k").error(),
            "Eşleştirme başlatılamadı (599 <unknown status code>)");
  // Only the prefix is compared, because the rest of the text describes the connection failure and
  // can vary.
  const auto down = acc::kod_kaydet(store.env(refused_origin()), "k");
  EXPECT_TRUE(down.error().starts_with("Sunucuya ulaşılamadı: ")) << down.error();
}

TEST(MorvanePairing, Poll) {
  const std::string token = token_for(R"({"u":"ayse"})");
  const std::string old = token_for(R"({"u":"eski"})");
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::optional<std::string> open_error, write_error;
    std::string result;  // reply JSON or error text
    // What the store holds afterwards: the new session if it was saved, otherwise the old one put
    // there before the poll.
    std::optional<std::string> left;
  };
  // The reply follows the body, not the status: a 404 with JSON reads like a 200, and the 502 page
  // fails only because it does not parse. A session is taken only when `durum` is "hazir", so the
  // pending answer's "zzz" is ignored. A missing or non-text `durum` reads as "yok", but an empty
  // text is passed on.
  const Case cases[] = {
      {"ready", 200, json{{"durum", "hazir"}, {"oturum", token}}.dump(), {}, {},
       R"({"durum":"hazir","kullanici":"ayse"})", token},
      {"ready, name unreadable", 200, R"({"durum":"hazir","oturum":"abc"})", {}, {},
       R"({"durum":"hazir","kullanici":null})", "abc"},
      {"pending", 200, R"({"durum":"bekliyor","oturum":"zzz"})", {}, {}, R"({"durum":"bekliyor","kullanici":null})",
       old},
      {"empty durum", 200, R"({"durum":""})", {}, {}, R"({"durum":"","kullanici":null})", old},
      {"no durum", 200, R"({})", {}, {}, R"({"durum":"yok","kullanici":null})", old},
      {"number durum", 200, R"({"durum":1})", {}, {}, R"({"durum":"yok","kullanici":null})", old},
      {"not an object", 200, R"(["hazir"])", {}, {}, R"({"durum":"yok","kullanici":null})", old},
      {"404 with JSON reads like 200", 404, R"({"durum":"yok"})", {}, {}, R"({"durum":"yok","kullanici":null})", old},
      {"502 page", 502, "<html>bad gateway</html>", {}, {}, "Cevap çözümlenemedi: geçerli bir JSON değil (1. baytta)",
       old},
      {"empty body", 200, "", {}, {}, "Cevap çözümlenemedi: geçerli bir JSON değil (1. baytta)", old},
      {"ready without oturum", 200, R"({"durum":"hazir"})", {}, {}, "Sunucu oturum döndürmedi", old},
      {"ready, oturum not a text", 200, R"({"durum":"hazir","oturum":7})", {}, {}, "Sunucu oturum döndürmedi", old},
      {"ready, oturum would inject a header", 200, R"({"durum":"hazir","oturum":"a\r\nX: b"})", {}, {},
       "Sunucu oturum döndürmedi", old},
      {"ready, store cannot be opened", 200, json{{"durum", "hazir"}, {"oturum", token}}.dump(), "boom", {},
       "Anahtarlık açılamadı: boom", old},
      {"ready, write fails", 200, json{{"durum", "hazir"}, {"oturum", token}}.dump(), {}, "locked",
       "Oturum kaydedilemedi: locked", old},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestServer server([&](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      res.set_content(c.body, "application/json");
    });
    MemoryStore store;
    // An old session is there from the start, so a failed poll that cleared the store would show
    // as well as one that overwrote it.
    store.set(old);
    store.open_error = c.open_error;
    store.write_error = c.write_error;
    const auto r = acc::eslesme_yokla(store.env(server.origin()), "a b/c");
    EXPECT_EQ(text_of(r), c.result);
    EXPECT_EQ(store.get(), c.left);
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/api/masaustu/durum?kod=a%20b%2Fc");
    EXPECT_FALSE(seen[0].has_cookie);
  }

  MemoryStore store;
  const auto down = acc::eslesme_yokla(store.env(refused_origin()), "k");
  EXPECT_TRUE(down.error().starts_with("Sunucuya ulaşılamadı: ")) << down.error();
}

// Whoever polls with the code gets the session, so the code stays at the service's origin.
TEST(MorvanePairing, CodeIsNotRedirectedElsewhere) {
  // This server would hand out a valid session, so following the redirect would make the poll
  // succeed and store "abc".
  TestServer elsewhere([](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"durum":"hazir","oturum":"abc"})", "application/json");
  });
  TestServer home([&](const httplib::Request& req, httplib::Response& res) {
    // A 307 keeps method and body, so a client that followed it would send the code itself to the
    // other origin.
    res.set_redirect(elsewhere.origin() + req.target, 307);
  });
  MemoryStore store;
  EXPECT_EQ(acc::kod_kaydet(store.env(home.origin()), "k").error(),
            "Eşleştirme başlatılamadı (307 Temporary Redirect)");
  EXPECT_FALSE(acc::eslesme_yokla(store.env(home.origin()), "k").ok());
  EXPECT_TRUE(elsewhere.seen().empty());
  EXPECT_EQ(store.get(), std::nullopt);
}

}  // namespace
