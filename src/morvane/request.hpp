#pragma once
// The request helper: the only road from the page to the account service's
// panel and public paths, carrying the stored session as a cookie.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "morvane/session.hpp"

namespace morvane::account {

// Whether the page may send `yol`: no blank or control character anywhere, no
// "..", "\", "//" or encoded dot, slash or backslash before the query, and
// "/api/auth/me" or a path under one of the service's allowed prefixes.
bool is_allowed_path(std::string_view yol);

// The method sent for `yontem`: PUT, DELETE or POST when it says so (in any
// case), GET for everything else and when absent.
std::string request_method(const std::optional<std::string>& yontem);

// One request to the account service with the stored session: `yol` is
// appended to the origin as it is, `govde` is sent as it is. Error texts:
// "Geçersiz yol", "Anahtarlık açılamadı: …", "Giriş yapılmamış",
// "Bağlantı hatası: …", "Oturum süresi doldu — yeniden giriş yap" (the session
// that request carried is deleted), "Cevap çözümlenemedi: …" for a 2xx answer
// that is not JSON, else the answer's `error` text (or "İstek başarısız")
// followed by " (404 Not Found)" and the like. `carried`, when given, receives
// the session token the request was sent with. The answer's members keep the
// service's order, as the page reads them.
Result<nlohmann::ordered_json> service_request(const Env& env, std::string_view yol,
                                               const std::optional<std::string>& yontem,
                                               const std::optional<std::string>& govde, std::string* carried = nullptr);

}  // namespace morvane::account
