// Credential-store tests. Those that need a Secret Service run only with
// MORVANE_KEYRING_TESTS=1 (CI runs them inside a D-Bus session with an
// unlocked gnome-keyring); they touch the real "morvane"/"oturum" entry.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "morvane/commands.hpp"
#include "os/credentials.hpp"
#include "reply_text.hpp"
#include "reply_text.hpp"

namespace cred = morvane::credentials;
namespace acc = morvane::account;
using nlohmann::json;

using test_support::text_of;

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
  if (!opened) ADD_FAILURE() << "open: " << opened.error();
  return opened ? *opened : cred::Entry{service, user};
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
  (void)cred::remove(a);
  (void)cred::remove(b);

  EXPECT_EQ(*cred::read(a), std::nullopt);
  EXPECT_EQ(*cred::remove(a), false);

  const std::string value = "  değer \t\n{\"x\":1} ";  // read back exactly, blanks and all
  ASSERT_TRUE(cred::write(a, value).ok());
  ASSERT_TRUE(cred::write(b, "other").ok());
  auto got = cred::read(a);
  ASSERT_TRUE(got.ok() && got->has_value());
  EXPECT_EQ(**got, value);
  EXPECT_EQ(secret_tool_lookup("morvane-test", "a"), value) << "readable by the desktop's own tools";

  ASSERT_TRUE(cred::write(a, "second").ok());
  EXPECT_EQ(*cred::read(a), "second") << "writing replaces";
  EXPECT_EQ(*cred::read(b), "other") << "entries are told apart by user";

  EXPECT_EQ(*cred::remove(a), true);
  EXPECT_EQ(*cred::read(a), std::nullopt);
  EXPECT_EQ(*cred::read(b), "other");
  EXPECT_EQ(*cred::remove(b), true);
}

TEST(CredentialStore, WriteReplacesAnItemStoredByAnotherTool) {
  REQUIRE_KEYRING();
  const cred::Entry e = open_or_fail("morvane-test", "seeded");
  (void)cred::remove(e);
  // secret-tool stores under its own schema name; our write must not add a
  // second item beside it, or later lookups may still return the old value.
  ASSERT_EQ(std::system("printf eski | secret-tool store --label=seed service morvane-test user seeded"), 0);
  ASSERT_TRUE(cred::write(e, "yeni").ok());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(*cred::read(e), "yeni");
    EXPECT_EQ(secret_tool_lookup("morvane-test", "seeded"), "yeni");
  }
  EXPECT_EQ(*cred::remove(e), true);
  EXPECT_EQ(*cred::read(e), std::nullopt) << "no older item left behind";
}

TEST(CredentialStore, SessionCommandsOnTheKeyring) {
  REQUIRE_KEYRING();
  const acc::Env env = acc::default_env();
  ASSERT_TRUE(acc::cikis(env).ok());
  EXPECT_EQ(text_of(acc::oturum_durumu(env)), R"({"girisli":false,"kullanici":null})");

  const std::string token = "eyJ1IjoiYXlzZSJ9.imza";  // {"u":"ayse"}
  const auto saved = morvane::handlers::morvane_oturum_kaydet(token);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(text_of(saved), R"({"girisli":true,"kullanici":"ayse"})");
  EXPECT_EQ(secret_tool_lookup("morvane", "oturum"), token);
  EXPECT_EQ(text_of(morvane::handlers::morvane_oturum_durumu()),
            R"({"girisli":true,"kullanici":"ayse"})");

  EXPECT_EQ(text_of(morvane::handlers::morvane_cikis()), "null");
  EXPECT_EQ(text_of(morvane::handlers::morvane_cikis()), "null");
  EXPECT_EQ(text_of(acc::oturum_durumu(env)), R"({"girisli":false,"kullanici":null})");
  EXPECT_EQ(morvane::handlers::morvane_istek("/api/panel/x", std::nullopt, std::nullopt).error(), "Giriş yapılmamış");
}

// Without a Secret Service nothing falls back to a file: every call fails with the service's text.
// Runs in a fresh process, pointed at a D-Bus address where nothing listens.
TEST(CredentialStore, NoSecretServiceMeansFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/morvane-test-bus", 1);
        auto opened = cred::open("morvane-test", "x");
        if (opened.ok() || opened.error().empty()) std::_Exit(2);
        const std::string* err = &opened.error();
        const acc::Env env = acc::default_env();
        const auto saved = acc::oturum_kaydet(env, "eyJ1IjoiYXlzZSJ9.imza");
        if (saved.ok() || saved.error() != "Anahtarlık açılamadı: " + *err) std::_Exit(3);
        if (text_of(acc::oturum_durumu(env)) != R"({"girisli":false,"kullanici":null})") std::_Exit(4);
        if (acc::cikis(env).error() != "Anahtarlık açılamadı: " + *err) std::_Exit(5);
        std::fprintf(stderr, "refused: %s\n", err->c_str());
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "refused: .+");
}

}  // namespace
