#include "morvane/session.hpp"

#include <sodium.h>

#include <mutex>
#include <vector>

#include "morvane/service.hpp"
#include "os/credentials.hpp"

namespace morvane::account {
namespace {

constexpr const char* kCredService = "morvane";
constexpr const char* kCredUser = "oturum";

// Orders the read-compare-write steps of this process's session writers. A
// writer waits for it within its keyring deadline: the one before may itself
// be waiting on a keyring that does not answer.
std::timed_mutex& session_mutex() {
  static std::timed_mutex m;
  return m;
}

Result<credentials::Entry> open_entry() { return credentials::open(kCredService, kCredUser); }

}  // namespace

const SessionStore& keyring_session_store() {
  static const SessionStore store{
      []() -> Result<void> {
        auto entry = open_entry();
        if (!entry) return entry.failure();
        return success();
      },
      []() -> Result<std::optional<std::string>> {
        auto entry = open_entry();
        if (!entry) return entry.failure();
        return credentials::read(*entry);
      },
      [](const std::string& value) -> Result<void> {
        auto entry = open_entry();
        if (!entry) return entry.failure();
        return credentials::write(*entry, value);
      },
      []() -> Result<bool> {
        auto entry = open_entry();
        if (!entry) return entry.failure();
        return credentials::remove(*entry);
      },
  };
  return store;
}

Env default_env() {
  return Env{service_origin(), &keyring_session_store(), kRequestTimeoutMs, kPollTimeoutMs};
}

bool is_token(std::string_view token) {
  if (token.empty()) return false;
  for (unsigned char c : token) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> user_from_token(std::string_view token) {
  const std::string_view head = token.substr(0, token.find('.'));
  std::vector<unsigned char> bytes(head.size() * 3 / 4 + 1);
  size_t len = 0;
  // Strict: padding, characters outside the URL-safe alphabet and non-zero
  // trailing bits all fail.
  if (sodium_base642bin(bytes.data(), bytes.size(), head.data(), head.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return std::nullopt;
  const auto value = nlohmann::json::parse(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(len), nullptr,
                                           /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(kTokenUserField);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

nlohmann::ordered_json login_status(const std::optional<std::string>& token) {
  nlohmann::ordered_json out;
  out["girisli"] = token.has_value();
  const auto user = token ? user_from_token(*token) : std::nullopt;
  out["kullanici"] = user ? nlohmann::ordered_json(*user) : nlohmann::ordered_json(nullptr);
  return out;
}

namespace {

// The stored value when it is there and readable. A store that has not
// answered in time is answered like one that cannot be opened; an entry that
// cannot be read otherwise counts as none.
Result<std::optional<std::string>> stored_value(const Env& env) {
  auto got = env.store->read();
  if (!got && credentials::is_unanswered(got.failure())) return credentials::unopened(got.failure());
  if (!got) return std::optional<std::string>();
  return std::move(*got);
}

}  // namespace

// Each step below reaches the keyring within one deadline.
Result<std::string> load_session(const Env& env) {
  credentials::Deadline within;
  if (auto opened = env.store->open(); !opened) return credentials::unopened(opened.failure());
  auto token = stored_value(env);
  if (!token) return token.failure();
  // A value that is not a token (written by another tool, say) is never sent.
  if (!*token || !is_token(**token)) return fail("Giriş yapılmamış");
  return std::move(**token);
}

Result<void> save_session(const Env& env, const std::string& token) {
  credentials::Deadline within;
  std::unique_lock lock(session_mutex(), within.when());
  if (!lock) return credentials::unopened(credentials::unanswered());
  if (auto opened = env.store->open(); !opened) return credentials::unopened(opened.failure());
  if (auto written = env.store->write(token); !written)
    return credentials::failed("Oturum kaydedilemedi: ", written.failure());
  return success();
}

Result<std::optional<std::string>> replace_session_if(const Env& env, const std::string& sent,
                                                      const std::string& fresh) {
  credentials::Deadline within;
  std::unique_lock lock(session_mutex(), within.when());
  if (!lock) return credentials::unopened(credentials::unanswered());
  if (auto opened = env.store->open(); !opened) return credentials::unopened(opened.failure());
  auto read = stored_value(env);
  if (!read) return read.failure();
  const std::optional<std::string>& current = *read;
  if (current && *current == sent) {
    if (auto written = env.store->write(fresh); !written)
      return credentials::failed("Oturum kaydedilemedi: ", written.failure());
    return std::optional<std::string>(fresh);
  }
  // Logged out or paired anew while the refresh was on its way.
  if (current && is_token(*current)) return current;
  return std::optional<std::string>();
}

void forget_session_if(const Env& env, const std::string& sent) {
  credentials::Deadline within;
  std::unique_lock lock(session_mutex(), within.when());
  if (!lock) return;
  if (!env.store->open()) return;
  auto current = stored_value(env);
  if (current && *current && **current == sent) (void)env.store->remove();
}

Result<void> forget_session(const Env& env) {
  credentials::Deadline within;
  std::unique_lock lock(session_mutex(), within.when());
  if (!lock) return credentials::unopened(credentials::unanswered());
  if (auto opened = env.store->open(); !opened) return credentials::unopened(opened.failure());
  auto removed = env.store->remove();
  if (!removed) return credentials::failed("Çıkış yapılamadı: ", removed.failure());
  return success();
}

}  // namespace morvane::account
