#include "morvane/session.hpp"

#include <sodium.h>

#include <mutex>
#include <vector>

#include "morvane/service.hpp"

namespace morvane::account {
namespace {

constexpr const char* kCredService = "morvane";
constexpr const char* kCredUser = "oturum";

// Orders the read-compare-write steps of this process's session writers.
std::mutex& session_mutex() {
  static std::mutex m;
  return m;
}

std::variant<credentials::Entry, std::string> open_entry() { return credentials::open(kCredService, kCredUser); }

}  // namespace

const SessionStore& keyring_session_store() {
  static const SessionStore store{
      [] () -> std::optional<std::string> {
        auto entry = open_entry();
        if (auto* err = std::get_if<std::string>(&entry)) return *err;
        return std::nullopt;
      },
      [] {
        auto entry = open_entry();
        if (auto* err = std::get_if<std::string>(&entry)) return credentials::Result{credentials::Status::failed, *err};
        return credentials::read(std::get<credentials::Entry>(entry));
      },
      [](const std::string& value) -> std::optional<std::string> {
        auto entry = open_entry();
        if (auto* err = std::get_if<std::string>(&entry)) return *err;
        return credentials::write(std::get<credentials::Entry>(entry), value);
      },
      [] {
        auto entry = open_entry();
        if (auto* err = std::get_if<std::string>(&entry)) return credentials::Result{credentials::Status::failed, *err};
        return credentials::remove(std::get<credentials::Entry>(entry));
      },
  };
  return store;
}

Env default_env() { return Env{service_origin(), &keyring_session_store()}; }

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

StoredSession load_session(const Env& env) {
  if (auto err = env.store->open()) return {std::nullopt, "Anahtarlık açılamadı: " + *err};
  auto got = env.store->read();
  // A value that is not a token (written by another tool, say) is never sent.
  if (got.status != credentials::Status::ok || !is_token(got.text)) return {std::nullopt, "Giriş yapılmamış"};
  return {std::move(got.text), {}};
}

std::optional<std::string> save_session(const Env& env, const std::string& token) {
  std::lock_guard lock(session_mutex());
  if (auto err = env.store->open()) return "Anahtarlık açılamadı: " + *err;
  if (auto err = env.store->write(token)) return "Oturum kaydedilemedi: " + *err;
  return std::nullopt;
}

Replaced replace_session_if(const Env& env, const std::string& sent, const std::string& fresh) {
  std::lock_guard lock(session_mutex());
  if (auto err = env.store->open()) return {std::nullopt, "Anahtarlık açılamadı: " + *err};
  auto current = env.store->read();
  if (current.status == credentials::Status::ok && current.text == sent) {
    if (auto err = env.store->write(fresh)) return {std::nullopt, "Oturum kaydedilemedi: " + *err};
    return {fresh, std::nullopt};
  }
  // Logged out or paired anew while the refresh was on its way.
  if (current.status == credentials::Status::ok && is_token(current.text)) return {std::move(current.text), std::nullopt};
  return {std::nullopt, std::nullopt};
}

void forget_session_if(const Env& env, const std::string& sent) {
  std::lock_guard lock(session_mutex());
  if (env.store->open()) return;
  auto current = env.store->read();
  if (current.status == credentials::Status::ok && current.text == sent) env.store->remove();
}

std::optional<std::string> forget_session(const Env& env) {
  std::lock_guard lock(session_mutex());
  if (auto err = env.store->open()) return "Anahtarlık açılamadı: " + *err;
  auto removed = env.store->remove();
  if (removed.status == credentials::Status::failed) return "Çıkış yapılamadı: " + removed.text;
  return std::nullopt;
}

}  // namespace morvane::account
