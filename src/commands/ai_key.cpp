/*
 * Ties one API key to the address it was saved for and releases it only when a request's endpoint
 * yields the same binding. Saving trims the key, derives the binding with key_address and stores
 * both as one JSON text; reading parses that text, derives the binding again from the endpoint and
 * compares the two. The functions that save, read and probe the key each create their Deadline
 * before opening the entry, so the opening counts against it too.
 */
#include "commands/ai_key.hpp"

#include "commands/ai_address.hpp"
#include "commands/ai_commands.hpp"
#include "lib/json_reader.hpp"
#include "lib/text.hpp"
#include "os/credentials.hpp"

namespace morvane::ai {

namespace cred = credentials;

Result<cred::Entry> open_entry() { return cred::open(std::string(kKeyService), std::string(kKeyUser)); }

// A damaged text gives an empty `k`, which read_ai_key treats as no key at all, so it causes no
// error there.
StoredAiKey StoredAiKey::from_text(std::string_view text) {
  StoredAiKey out;
  const auto read = read_json(text);
  if (!read || !read->is_object()) return out;
  const nlohmann::json& doc = *read;
  if (auto it = doc.find("h"); it != doc.end() && it->is_string()) out.h = it->get<std::string>();
  if (auto it = doc.find("k"); it != doc.end() && it->is_string()) out.k = it->get<std::string>();
  return out;
}

std::string StoredAiKey::to_text() const {
  nlohmann::ordered_json doc;
  doc["h"] = h;
  doc["k"] = k;
  // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw.
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool has_control_character(std::string_view key) {
  for (size_t i = 0; i < key.size();) {
    const Utf8Step step = utf8_step(key, i);
    const char32_t c = step.value;
    // C0 and C1 controls with DEL, U+2028 and U+2029 (line and paragraph
    // separators); an ill-formed byte is none of them.
    if (step.valid && (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)) return true;
    i += step.length;
  }
  return false;
}

Result<std::optional<KeyForRequest>> read_ai_key(std::string_view endpoint) {
  cred::Deadline within;  // opening and reading together
  auto entry = open_entry();
  if (!entry) return cred::unopened(entry.failure());
  const auto secret = cred::read(*entry);
  // A store that did not answer is an error, so that a stuck keyring is not mistaken for a missing
  // key.
  if (!secret && cred::is_unanswered(secret.failure())) return cred::unopened(secret.failure());
  // An entry that cannot be read, or none at all: no key.
  if (!secret || !*secret) return std::optional<KeyForRequest>();
  const StoredAiKey stored = StoredAiKey::from_text(**secret);
  // Tested before the endpoint is parsed: without a stored key, a malformed endpoint is no error
  // here.
  if (stored.k.empty()) return std::optional<KeyForRequest>();
  auto address = key_address(endpoint);
  if (!address) return address.failure();
  if (address->binding != stored.h) return fail(std::string(kKeyMismatch));
  const ParsedUrl& url = address->url;
  // An https address without a port gives 443, another scheme without one gives 80.
  const std::uint16_t port = url.port ? *url.port : (url.scheme == "https" ? 443 : 80);
  return std::optional<KeyForRequest>(KeyForRequest{stored.k, url.href_without_fragment(),
                                                    url.scheme + "://" + *url.host + ":" + std::to_string(port)});
}

}  // namespace morvane::ai

namespace morvane::handlers {

Reply ai_anahtar_kaydet(std::string anahtar, std::string endpoint) {
  namespace cred = credentials;
  cred::Deadline within;
  auto entry = ai::open_entry();
  if (!entry) return cred::unopened(entry.failure());
  // A key of blanks only becomes empty here and so takes the delete branch.
  const std::string key = trim_unicode(anahtar);
  if (key.empty()) {
    // Deleting never looks at the address; a missing entry counts as deleted.
    if (auto removed = cred::remove(*entry); !removed) return cred::failed("Anahtar silinemedi: ", removed.failure());
    return null_reply();
  }
  auto address = ai::key_address(endpoint);
  if (!address) return address.failure();
  // Refused before the write, so an entry saved earlier stays as it was.
  if (ai::has_control_character(key)) return fail("Anahtar kaydedilemedi: anahtar denetim karakteri içeriyor");
  const ai::StoredAiKey stored{address->binding, key};
  if (auto written = cred::write(*entry, stored.to_text()); !written)
    return cred::failed("Anahtar kaydedilemedi: ", written.failure());
  return null_reply();
}

Reply ai_anahtar_var() {
  credentials::Deadline within;
  auto entry = ai::open_entry();
  // An entry that cannot be opened answers false instead of failing.
  if (!entry) return nlohmann::ordered_json(false);
  // The text is not examined: any readable entry answers true.
  const auto secret = credentials::read(*entry);
  return nlohmann::ordered_json(secret && secret->has_value());
}

}  // namespace morvane::handlers
