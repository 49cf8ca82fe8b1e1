#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "lib/json_reader.hpp"
#include "morvane/commands.hpp"
#include "morvane/service.hpp"
#include "os/http.hpp"
#include "os/random.hpp"

namespace morvane::account {
namespace {

bool is_utf8(const char* text) { return g_utf8_validate(text, -1, nullptr); }

// The pairing code is as good as a password until it is confirmed (whoever
// polls with it receives the session), so its requests never follow a
// redirect to another origin.
Result<http::Response> send(http::Request req) {
  req.source = http::Source::account;
  req.same_origin_redirects_only = true;
  return http::perform(req);
}

// The codes this program makes are 43 characters; a code that goes into an
// address is refused well before libcurl would fail on its length.
constexpr size_t kMaxCodeBytes = 256;

std::optional<std::string> code_refusal(std::string_view kod) {
  if (kod.size() <= kMaxCodeBytes) return std::nullopt;
  return "Eşleştirme kodu geçersiz: " + std::to_string(kMaxCodeBytes) + " bayt sınırını aşıyor";
}

}  // namespace

Result<std::string> new_pairing_code() {
  auto filled = os::random_token(32);
  if (!filled) return fail("Eşleştirme kodu üretilemedi: " + filled.error());
  return filled;
}

std::string device_name() {
  for (const char* name : {"COMPUTERNAME", "HOSTNAME"})
    if (const char* value = std::getenv(name); value && is_utf8(value)) return value;
  char host[HOST_NAME_MAX + 1] = {0};
  if (gethostname(host, sizeof host - 1) == 0 && host[0] && is_utf8(host)) return host;
  return "Masaüstü";
}

Reply kod_kaydet(const Env& env, const std::string& kod) {
  if (auto refused = code_refusal(kod)) return fail(*refused);
  nlohmann::ordered_json body;
  body[std::string(kFieldDevice)] = device_name();
  body[std::string(kFieldCode)] = kod;
  http::Request req;
  req.method = "POST";
  req.url = env.origin + std::string(kPathPairCode);
  req.headers = {{"Content-Type", "application/json"}};
  req.body = body.dump();
  req.timeout_ms = env.request_timeout_ms;
  const auto out = send(req);
  if (!out) return fail("Sunucuya ulaşılamadı: " + out.error());
  const long status = out->status;
  if (status >= 200 && status <= 299) return null_reply();
  return fail("Eşleştirme başlatılamadı (" + http::status_text(status) + ")");
}

std::string eslesme_adresi(std::string_view origin, std::string_view kod) {
  return std::string(origin) + std::string(kPagePair) + http::percent_encode(kod);
}

Reply eslesme_yokla(const Env& env, const std::string& kod) {
  if (auto refused = code_refusal(kod)) return fail(*refused);
  http::Request req;
  req.method = "GET";
  req.url = env.origin + std::string(kPathPairStatus) + http::percent_encode(kod);
  req.timeout_ms = env.poll_timeout_ms;
  const auto out = send(req);
  if (!out) return fail("Sunucuya ulaşılamadı: " + out.error());
  // The status is not looked at: the service answers unknown codes with JSON too.
  auto read = read_json(out->body);
  if (!read) return fail("Cevap çözümlenemedi: " + read.error());
  const nlohmann::json& answer = *read;
  std::string durum(kStatusUnknown);
  if (answer.is_object()) {
    const auto it = answer.find(kFieldStatus);
    if (it != answer.end() && it->is_string()) durum = it->get<std::string>();
  }
  nlohmann::ordered_json reply;
  reply["durum"] = durum;
  reply["kullanici"] = nullptr;
  if (durum == kStatusReady) {
    const auto it = answer.find(kFieldSession);
    // Only a token that can travel in a Cookie header is stored.
    if (it == answer.end() || !it->is_string() || !is_token(it->get_ref<const std::string&>()))
      return fail("Sunucu oturum döndürmedi");
    const std::string token = it->get<std::string>();
    if (auto saved = save_session(env, token); !saved) return saved.failure();
    if (auto user = user_from_token(token)) reply["kullanici"] = *user;
  }
  return reply;
}

}  // namespace morvane::account

namespace morvane::handlers {
namespace acc = morvane::account;

Reply morvane_kod_uret() {
  auto code = acc::new_pairing_code();
  if (!code) return code.failure();
  return *code;
}
Reply morvane_eslesme_adresi(const acc::Env& env, std::string kod) {
  if (auto refused = acc::code_refusal(kod)) return fail(*refused);
  return acc::eslesme_adresi(env.origin, kod);
}

}  // namespace morvane::handlers
