/*
 * Checks the page's JSON arguments field by field, turns them into typed records and posts those
 * to the local AI server. Each from_argument stops at its first bad field and returns a failure
 * worded by the helpers at the top; to_json writes the record back, and compact makes it the
 * request body. Both calls go through post_json, which maps transport and status errors to texts,
 * while the status check reduces its outcome to a boolean. The server's addresses and time-outs
 * come in through OllamaEnv, so nothing is kept between calls.
 */
#include "commands/ai_ollama.hpp"

#include "build_config.hpp"
#include "commands/ai_address.hpp"
#include "commands/ai_http.hpp"
#include "lib/command.hpp"
#include "os/http.hpp"

namespace morvane::ai {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The JSON reader's words for a missing field and for a value of another type.
Failure missing_field(std::string_view field) { return fail("missing field `" + std::string(field) + "`"); }
Failure wrong_type(const json& value, std::string_view expected) {
  return fail(describe_type_mismatch(value, expected));
}

// A field that is present but null counts as a wrong type, not as missing.
Result<std::string> required_text(const json& obj, std::string_view field) {
  auto it = obj.find(std::string(field));
  if (it == obj.end()) return missing_field(field);
  if (!it->is_string()) return wrong_type(*it, "a string");
  return it->get<std::string>();
}

Result<bool> required_bool(const json& obj, std::string_view field) {
  auto it = obj.find(std::string(field));
  if (it == obj.end()) return missing_field(field);
  if (!it->is_boolean()) return wrong_type(*it, "a boolean");
  return it->get<bool>();
}

// Missing or null: absent; any other value is taken as it is.
std::optional<json> optional_value(const json& obj, std::string_view field) {
  auto it = obj.find(std::string(field));
  if (it == obj.end() || it->is_null()) return std::nullopt;
  // The value's type is not checked here; a caller that needs a certain one tests it itself, as is
  // done for `format`.
  return *it;
}

// Gives an absent optional an explicit null, so the field still appears in the request body.
ordered_json value_or_null(const std::optional<json>& v) { return v ? ordered_json(*v) : ordered_json(nullptr); }

// One POST with the answer body as text.
Result<std::string> post_json(const OllamaEnv& env, std::string_view path, std::string body) {
  http::Request req;
  req.method = "POST";
  // `path` must start with "/", since api_base ends without one.
  req.url = env.api_base + std::string(path);
  req.source = http::Source::local_ai;
  req.headers = {{"Content-Type", "application/json"}};
  req.body = std::move(body);
  req.timeout_ms = env.call_timeout_ms;
  const Exchange out = exchange(req);
  if (!out.answer) {
    // A head that had arrived: a non-2xx status stays an HTTP error; a 2xx
    // body past the size limit says so, one that could not be read otherwise
    // is the client's own text.
    if (out.head_status != 0 && (out.head_status < 200 || out.head_status > 299))
      return fail("Ollama HTTP hatası: " + http::status_text(out.head_status));
    // Must come before the general head_status test, which would also match an oversized 2xx body
    // and return the client's bare text.
    if (out.too_large) return fail("Ollama cevabı okunamadı: " + out.answer.error());
    if (out.head_status != 0) return out.answer.failure();
    // No head arrived, so the server was not reached or did not answer in time.
    return fail("Ollama bağlantı hatası: " + out.answer.error());
  }
  const http::Response& resp = *out.answer;
  // Only the status is reported; the body of an error answer is dropped.
  if (resp.status < 200 || resp.status > 299) return fail("Ollama HTTP hatası: " + http::status_text(resp.status));
  return decode_text(resp.body, resp.header("content-type"));
}

// A refused connection, a time-out and a non-2xx status all give false, so the caller cannot tell
// them apart.
bool answers_ok(const OllamaEnv& env) {
  http::Request req;
  req.url = env.status_url;
  req.source = http::Source::local_ai;
  req.timeout_ms = env.status_timeout_ms;
  const Exchange out = exchange(req);
  return out.answer && out.answer->status >= 200 && out.answer->status <= 299;
}

}  // namespace

std::string compact(const ordered_json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }
// A separate overload, so that a plain json value is written directly, with its keys sorted, and
// not first converted to an ordered one.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Members other than the two read here are ignored and do not reach the server.
Result<OllamaMessage> OllamaMessage::from_argument(const json& value) {
  if (!value.is_object()) return wrong_type(value, "struct OllamaMessage");
  auto role = required_text(value, "role");
  if (!role) return role.failure();
  auto content = required_text(value, "content");
  if (!content) return content.failure();
  return OllamaMessage{std::move(*role), std::move(*content)};
}

ordered_json OllamaMessage::to_json() const {
  ordered_json out;
  out["role"] = role;
  out["content"] = content;
  return out;
}

// Fields are checked in the order read here, and the first bad one decides the error:
// {"model":"m"} fails with "missing field `messages`", although `stream` is missing as well.
Result<OllamaRequest> OllamaRequest::from_argument(const json& value) {
  if (!value.is_object()) return wrong_type(value, "struct OllamaRequest");
  OllamaRequest out;
  auto model = required_text(value, "model");
  if (!model) return model.failure();
  out.model = std::move(*model);
  auto messages = value.find("messages");
  if (messages == value.end()) return missing_field("messages");
  if (!messages->is_array()) return wrong_type(*messages, "a sequence");
  for (const auto& m : *messages) {
    auto message = OllamaMessage::from_argument(m);
    // One bad message rejects the whole request; none is skipped. An empty list is accepted.
    if (!message) return message.failure();
    out.messages.push_back(std::move(*message));
  }
  auto stream = required_bool(value, "stream");
  if (!stream) return stream.failure();
  out.stream = *stream;
  out.options = optional_value(value, "options");
  return out;
}

ordered_json OllamaRequest::to_json() const {
  ordered_json out;
  out["model"] = model;
  // Set to an array first, so that a request without messages writes [] and not null.
  out["messages"] = ordered_json::array();
  for (const auto& m : messages) out["messages"].push_back(m.to_json());
  out["stream"] = stream;
  out["options"] = value_or_null(options);
  return out;
}

Result<OllamaGenerateRequest> OllamaGenerateRequest::from_argument(const json& value) {
  if (!value.is_object()) return wrong_type(value, "struct OllamaGenerateRequest");
  OllamaGenerateRequest out;
  auto model = required_text(value, "model");
  if (!model) return model.failure();
  out.model = std::move(*model);
  auto prompt = required_text(value, "prompt");
  if (!prompt) return prompt.failure();
  out.prompt = std::move(*prompt);
  auto stream = required_bool(value, "stream");
  if (!stream) return stream.failure();
  out.stream = *stream;
  if (auto format = optional_value(value, "format")) {
    // Null has already been taken as absent, so this rejects values such as numbers and objects.
    if (!format->is_string()) return wrong_type(*format, "a string");
    out.format = format->get<std::string>();
  }
  out.options = optional_value(value, "options");
  return out;
}

ordered_json OllamaGenerateRequest::to_json() const {
  ordered_json out;
  out["model"] = model;
  out["prompt"] = prompt;
  out["stream"] = stream;
  out["format"] = format ? ordered_json(*format) : ordered_json(nullptr);
  out["options"] = value_or_null(options);
  return out;
}

OllamaEnv default_ollama_env() {
  // The setting names the server by its numeric loopback address; the status
  // check uses it as it is, the calls by the name "localhost" on the same port.
  auto url = parse_url(build::kOllamaOrigin);
  // The fallback port serves both an origin that does not parse and one that names no port.
  const std::string port = url && url->port ? std::to_string(*url->port) : "11434";
  // The status address gets a closing slash; the base for calls gets none, as their paths bring
  // their own.
  return OllamaEnv{std::string(build::kOllamaOrigin) + "/", "http://localhost:" + port};
}

// An unreachable server is a normal answer of false here, never a failure.
Result<ordered_json> check_ollama_status(const OllamaEnv& env) { return ordered_json(answers_ok(env)); }

// The server's JSON is handed on as one string value. Even with `stream` set, the call returns
// only once the whole body has been collected.
Result<ordered_json> call_ollama(const OllamaEnv& env, const OllamaRequest& payload) {
  auto text = post_json(env, "/api/chat", compact(payload.to_json()));
  if (!text) return text.failure();
  return ordered_json(std::move(*text));
}

Result<ordered_json> call_ollama_generate(const OllamaEnv& env, const OllamaGenerateRequest& payload) {
  auto text = post_json(env, "/api/generate", compact(payload.to_json()));
  if (!text) return text.failure();
  return ordered_json(std::move(*text));
}

}  // namespace morvane::ai
