// Credential-store tests. Those that need a Secret Service run only with
// MORVANE_KEYRING_TESTS=1 (CI runs them inside a D-Bus session with an
// unlocked gnome-keyring); they touch the real "morvane"/"oturum" entry.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "lib/handlers.hpp"
#include "morvane/commands.hpp"
#include "platform/credentials.hpp"

namespace cred = morvane::credentials;
namespace acc = morvane::account;
using nlohmann::json;

namespace {

bool keyring_tests_enabled() {
  const char* v = std::getenv("MORVANE_KEYRING_TESTS");
  return v && std::string(v) == "1";
}

#define REQUIRE_KEYRING()                                                                                  \
  if (!keyring_tests_enabled())                                                                            \
  GTEST_SKIP() << "needs a Secret Service: set MORVANE_KEYRING_TESTS=1 inside a D-Bus session with an unlocked " \
                  "keyring"

cred::Entry open_or_fail(const std::string& service, const std::string& user) {
  auto opened = cred::open(service, user);
  if (auto* err = std::get_if<std::string>(&opened)) ADD_FAILURE() << "open: " << *err;
  return std::get_if<cred::Entry>(&opened) ? std::get<cred::Entry>(opened) : cred::Entry{service, user};
}

// What `secret-tool lookup` prints for the entry (no trailing newline is added for text values).
std::optional<std::string> secret_tool_lookup(const std::string& service, const std::string& user) {
  const std::string cmd = "secret-tool lookup service '" + service + "' user '" + user + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  std::array<char, 256> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int rc = pclose(p);
  if (rc != 0) return std::nullopt;
  return out;
}

TEST(CredentialStore, ReadWriteDelete) {
  REQUIRE_KEYRING();
  const cred::Entry a = open_or_fail("morvane-test", "a");
  const cred::Entry b = open_or_fail("morvane-test", "b");
  cred::remove(a);
  cred::remove(b);

  EXPECT_EQ(cred::read(a).status, cred::Status::missing);
  EXPECT_EQ(cred::remove(a).status, cred::Status::missing);

  const std::string value = "  değer \t\n{\"x\":1} ";  // read back exactly, blanks and all
  ASSERT_EQ(cred::write(a, value), std::nullopt);
  ASSERT_EQ(cred::write(b, "other"), std::nullopt);
  auto got = cred::read(a);
  EXPECT_EQ(got.status, cred::Status::ok);
  EXPECT_EQ(got.text, value);
  EXPECT_EQ(secret_tool_lookup("morvane-test", "a"), value) << "readable by the desktop's own tools";

  ASSERT_EQ(cred::write(a, "second"), std::nullopt);
  EXPECT_EQ(cred::read(a).text, "second") << "writing replaces";
  EXPECT_EQ(cred::read(b).text, "other") << "entries are told apart by user";

  EXPECT_EQ(cred::remove(a).status, cred::Status::ok);
  EXPECT_EQ(cred::read(a).status, cred::Status::missing);
  EXPECT_EQ(cred::read(b).text, "other");
  EXPECT_EQ(cred::remove(b).status, cred::Status::ok);
}

TEST(CredentialStore, WriteReplacesAnItemStoredByAnotherTool) {
  REQUIRE_KEYRING();
  const cred::Entry e = open_or_fail("morvane-test", "seeded");
  cred::remove(e);
  // secret-tool stores under its own schema name; our write must not add a
  // second item beside it, or later lookups may still return the old value.
  ASSERT_EQ(std::system("printf eski | secret-tool store --label=seed service morvane-test user seeded"), 0);
  ASSERT_EQ(cred::write(e, "yeni"), std::nullopt);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cred::read(e).text, "yeni");
    EXPECT_EQ(secret_tool_lookup("morvane-test", "seeded"), "yeni");
  }
  EXPECT_EQ(cred::remove(e).status, cred::Status::ok);
  EXPECT_EQ(cred::read(e).status, cred::Status::missing) << "no older item left behind";
}

TEST(CredentialStore, SessionCommandsOnTheKeyring) {
  REQUIRE_KEYRING();
  const acc::Env env = acc::default_env();
  ASSERT_TRUE(acc::cikis(env).is_ok());
  EXPECT_EQ(acc::oturum_durumu(env).json(), R"({"girisli":false,"kullanici":null})");

  const std::string token = "eyJ1IjoiYXlzZSJ9.imza";  // {"u":"ayse"}
  const auto saved = morvane::handlers::morvane_oturum_kaydet({{"oturum", token}}, {});
  ASSERT_TRUE(saved.is_ok()) << saved.error();
  EXPECT_EQ(saved.json(), R"({"girisli":true,"kullanici":"ayse"})");
  EXPECT_EQ(secret_tool_lookup("morvane", "oturum"), token);
  EXPECT_EQ(morvane::handlers::morvane_oturum_durumu(json::object(), {}).json(),
            R"({"girisli":true,"kullanici":"ayse"})");

  EXPECT_EQ(morvane::handlers::morvane_cikis(json::object(), {}).json(), "null");
  EXPECT_EQ(morvane::handlers::morvane_cikis(json::object(), {}).json(), "null");
  EXPECT_EQ(acc::oturum_durumu(env).json(), R"({"girisli":false,"kullanici":null})");
  EXPECT_EQ(morvane::handlers::morvane_istek({{"yol", "/api/panel/x"}}, {}).error(), "Giriş yapılmamış");
}

// Without a Secret Service nothing falls back to a file: every call fails with the service's text.
// Runs in a fresh process, pointed at a D-Bus address where nothing listens.
TEST(CredentialStore, NoSecretServiceMeansFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/morvane-test-bus", 1);
        auto opened = cred::open("morvane-test", "x");
        const auto* err = std::get_if<std::string>(&opened);
        if (!err || err->empty()) std::_Exit(2);
        const acc::Env env = acc::default_env();
        const auto saved = acc::oturum_kaydet(env, "eyJ1IjoiYXlzZSJ9.imza");
        if (saved.is_ok() || saved.error() != "Anahtarlık açılamadı: " + *err) std::_Exit(3);
        if (acc::oturum_durumu(env).json() != R"({"girisli":false,"kullanici":null})") std::_Exit(4);
        if (acc::cikis(env).error() != "Anahtarlık açılamadı: " + *err) std::_Exit(5);
        std::fprintf(stderr, "refused: %s\n", err->c_str());
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "refused: .+");
}

}  // namespace
