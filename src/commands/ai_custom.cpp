#include "commands/ai_custom.hpp"

#include "commands/ai_address.hpp"
#include "commands/ai_http.hpp"
#include "commands/ai_key.hpp"
#include "commands/ai_ollama.hpp"
#include "lib/command.hpp"
#include "lib/text.hpp"
#include "os/credentials.hpp"
#include "os/http.hpp"

namespace morvane::ai {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {
constexpr const char* kConnectionError = "Custom AI bağlantı hatası: ";
}  // namespace

Result<CustomAiRequest> CustomAiRequest::from_argument(const json& value) {
  if (!value.is_object()) return fail(describe_type_mismatch(value, "struct CustomAiRequest"));
  auto endpoint = value.find("endpoint");
  if (endpoint == value.end()) return fail("missing field `endpoint`");
  if (!endpoint->is_string()) return fail(describe_type_mismatch(*endpoint, "a string"));
  auto payload = value.find("payload");
  if (payload == value.end()) return fail("missing field `payload`");
  return CustomAiRequest{endpoint->get<std::string>(), *payload};
}

Result<ordered_json> call_custom_ai(const CustomAiEnv& env, const CustomAiRequest& req) {
  auto key = read_ai_key(req.endpoint);
  if (!key) return key.failure();
  // The keyring's part is over; the request has its own time-out.
  if (!leave_lane()) return credentials::unopened(credentials::unanswered());

  http::Request request;
  request.method = "POST";
  request.source = http::Source::custom_ai;
  request.timeout_ms = env.timeout_ms;
  request.headers = {{"Content-Type", "application/json"}};
  // Free values are written with their keys in ascending order.
  request.body = compact(req.payload);
  if (*key) {
    const KeyForRequest& k = **key;
    // A stored key that could split its header line is never sent.
    if (has_control_character(k.key))
      return fail(std::string(kConnectionError) + "Authorization başlığında geçersiz karakter");
    // The key goes only to the address it was checked against (the same
    // parse, serialised), and never across a redirect.
    request.url = k.url;
    // Belt and braces: the HTTP client must read the same origin from it.
    if (http::origin_of(request.url) != k.origin)
      return fail(std::string(kConnectionError) + "adresi HTTP istemcisi farklı okuyor");
    request.follow_redirects = false;
    request.headers.emplace_back("Authorization", "Bearer " + k.key);
  } else {
    request.url = trim_unicode(req.endpoint);
  }

  const Exchange out = exchange(request);
  if (!out.answer) {
    // A non-2xx answer whose body could not be read quotes an empty body; a
    // 2xx one past the size limit says so, otherwise it fails with the
    // client's own text.
    if (out.head_status != 0 && (out.head_status < 200 || out.head_status > 299))
      return fail("API hatası (HTTP " + http::status_text(out.head_status) + "): ");
    if (out.too_large) return fail("Custom AI cevabı okunamadı: " + out.answer.error());
    if (out.head_status != 0) return out.answer.failure();
    return fail(kConnectionError + out.answer.error());
  }
  const http::Response& resp = *out.answer;
  const std::string text = decode_text(resp.body, resp.header("content-type"));
  if (resp.status < 200 || resp.status > 299)
    return fail("API hatası (HTTP " + http::status_text(resp.status) + "): " + quoted_body(text));
  return ordered_json(text);
}

}  // namespace morvane::ai
