#include "morvane/request.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "morvane/service.hpp"
#include "lib/command.hpp"
#include "lib/json_reader.hpp"
#include "lib/text.hpp"
#include "os/credentials.hpp"
#include "os/http.hpp"

namespace morvane::account {
namespace {

// No code point at or below U+0020, none in U+007F..U+009F. Text that is not
// UTF-8 is refused as a whole.
bool only_visible_characters(std::string_view s) {
  if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return false;
  for (size_t i = 0; i < s.size();) {
    const Utf8Step step = utf8_step(s, i);
    if (step.value <= 0x20 || (step.value >= 0x7F && step.value <= 0x9F)) return false;
    i += step.length;
  }
  return true;
}

}  // namespace

bool is_allowed_path(std::string_view yol) {
  if (!only_visible_characters(yol)) return false;
  const std::string_view path = yol.substr(0, yol.find_first_of("?#"));
  for (std::string_view bad : {"..", "\\", "//"})
    if (path.find(bad) != std::string_view::npos) return false;
  const std::string lowered = ascii_lower(path);
  for (std::string_view bad : {"%2e", "%2f", "%5c"})
    if (lowered.find(bad) != std::string::npos) return false;
  if (path == kPathAuthMe) return true;
  return std::any_of(kAllowedPrefixes.begin(), kAllowedPrefixes.end(),
                     [&](std::string_view prefix) { return path.starts_with(prefix); });
}

std::string request_method(const std::optional<std::string>& yontem) {
  if (!yontem || !g_utf8_validate(yontem->data(), static_cast<gssize>(yontem->size()), nullptr)) return "GET";
  // Full Unicode upper-casing, as the page may send "post", "Put" and the like.
  gchar* upper = g_utf8_strup(yontem->data(), static_cast<gssize>(yontem->size()));
  const std::string method = upper ? upper : "";
  g_free(upper);
  if (method == "PUT" || method == "DELETE" || method == "POST") return method;
  return "GET";
}

Result<nlohmann::ordered_json> service_request(const Env& env, std::string_view yol,
                                               const std::optional<std::string>& yontem,
                                               const std::optional<std::string>& govde, std::string* carried) {
  if (!is_allowed_path(yol)) return fail("Geçersiz yol");
  const Result<std::string> session = load_session(env);
  if (!session) return session.failure();
  const std::string& token = *session;
  if (carried) *carried = token;
  // The keyring's part is over; the request has its own time-out.
  if (!leave_lane()) return credentials::unopened(credentials::unanswered());

  http::Request req;
  req.method = request_method(yontem);
  req.url = env.origin + std::string(yol);
  req.source = http::Source::account;
  req.headers = {{"Cookie", std::string(kSessionCookie) + "=" + token}, {"Content-Type", "application/json"}};
  if (req.method != "GET") {
    // A POST or PUT without a body still says "Content-Length: 0", as servers
    // and proxies expect. (A body on GET would turn the request into a POST in
    // the HTTP layer, so GET goes without one.)
    if (govde)
      req.body = *govde;
    else if (req.method != "DELETE")
      req.body = std::string();
  }
  // The cookie goes to the service's origin only: a redirect elsewhere is not
  // followed and its 3xx answer is mapped like any other status.
  req.same_origin_redirects_only = true;
  req.timeout_ms = env.request_timeout_ms;

  const Result<http::Response> out = http::perform(req);
  if (!out) return fail("Bağlantı hatası: " + out.error());
  const http::Response& resp = *out;

  if (resp.status == 401) {
    forget_session_if(env, token);
    return fail("Oturum süresi doldu — yeniden giriş yap");
  }
  if (resp.status >= 200 && resp.status <= 299) {
    auto value = read_json_ordered(resp.body);
    if (!value) return fail("Cevap çözümlenemedi: " + value.error());
    return value;
  }
  const auto value = read_json(resp.body);
  std::string message = "İstek başarısız";
  if (value && value->is_object()) {
    const auto it = value->find(kFieldError);
    if (it != value->end() && it->is_string()) message = it->get<std::string>();
  }
  return fail(message + " (" + http::status_text(resp.status) + ")");
}

}  // namespace morvane::account
