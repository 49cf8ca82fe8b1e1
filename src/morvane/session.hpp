#pragma once
// The account-service session: the token kept in the credential store, the
// user name read from it, and the login-status record of the session commands.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace morvane::account {

// Where the session token is kept. The program uses the credential store entry
// (service "morvane", user "oturum"); tests put a map in its place. Every
// operation opens the entry afresh.
struct SessionStore {
  std::function<Result<void>()> open;
  std::function<Result<std::optional<std::string>>()> read;  // nothing when none is stored
  std::function<Result<void>(const std::string&)> write;
  std::function<Result<bool>()> remove;  // whether one was stored
};
const SessionStore& keyring_session_store();

// What the session code talks to: the service's base address and the store.
struct Env {
  std::string origin;
  const SessionStore* store = nullptr;
  // Whole-request time-outs (service.hpp's kRequestTimeoutMs and
  // kPollTimeoutMs); tests shorten them.
  long request_timeout_ms = 30'000;
  long poll_timeout_ms = 2'000;
};
Env default_env();

// A token may only hold the URL-safe base64 alphabet and "." (and not be
// empty): it travels inside the Cookie header, so nothing else may pass.
bool is_token(std::string_view token);

// The user name inside a token: the part before the first "." is unpadded
// URL-safe base64 of a JSON object whose text member `u` is the name.
std::optional<std::string> user_from_token(std::string_view token);

// {"girisli":…, "kullanici":…} for a stored token, or for none.
nlohmann::ordered_json login_status(const std::optional<std::string>& token);

// The stored session token; otherwise "Anahtarlık açılamadı: …" (a store that
// cannot be opened or has not answered in time) or "Giriş yapılmamış" (none
// stored, unreadable, or not a usable token).
Result<std::string> load_session(const Env& env);

// Stores a token, replacing any earlier session.
Result<void> save_session(const Env& env, const std::string& token);

// Replaces the stored token with `fresh` only while it is still `sent` (the
// one a refresh request carried); a session stored or removed meanwhile wins.
// Returns the token now in force (none when logged out).
Result<std::optional<std::string>> replace_session_if(const Env& env, const std::string& sent, const std::string& fresh);

// Deletes the stored session only while it is still `sent` (a late 401 must
// not remove a session from a newer pairing). Failures are ignored.
void forget_session_if(const Env& env, const std::string& sent);

// Deletes the stored session (succeeds as well when none was stored).
Result<void> forget_session(const Env& env);

}  // namespace morvane::account
