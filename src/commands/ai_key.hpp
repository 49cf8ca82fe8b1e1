#pragma once
// The key of the user-configured AI endpoint: kept only in the desktop's
// Secret Service (service "morvane", user "ai_anahtar") together with the
// address it was saved for, and handed out only for that very address.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "os/credentials.hpp"

namespace morvane::ai {

inline constexpr std::string_view kKeyService = "morvane";
inline constexpr std::string_view kKeyUser = "ai_anahtar";
inline constexpr std::string_view kKeyMismatch =
    "API anahtarı başka bir adres için kaydedilmiş — adresi değiştirdiysen anahtarı yeniden gir";

// The entry's secret text: {"h": the address the key belongs to, "k": the key}.
// `h` is the key's origin, "scheme://host[:port]", so a key saved for https
// is never sent over plain http, nor to another port.
struct StoredAiKey {
  std::string h;
  std::string k;

  // Missing or non-text fields read as empty; a text that is not JSON reads as no fields.
  static StoredAiKey from_text(std::string_view text);
  std::string to_text() const;  // compact, "h" then "k"
};

// True when the key holds a control character or a line break, which could
// split or bend the header it travels in.
bool has_control_character(std::string_view key);

// A key that applies to a request, and the address to send that request to:
// the serialisation of the same parse that the key was checked against.
struct KeyForRequest {
  std::string key;
  std::string url;
  std::string origin;  // "scheme://host:port", the port always written
};

// The credential-store entry of the key.
Result<credentials::Entry> open_entry();

// No key (nullopt), the key for this endpoint, or the error text.
Result<std::optional<KeyForRequest>> read_ai_key(std::string_view endpoint);

}  // namespace morvane::ai
