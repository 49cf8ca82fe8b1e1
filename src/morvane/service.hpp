#pragma once
// The account service as this program sees it: its base address, the paths,
// methods and answer fields the back end relies on, and the two ways to reach
// it (the session request helper in request.hpp, and a plain public GET here).
#include <array>
#include <string>
#include <string_view>

#include "os/http.hpp"

namespace morvane::account {

// Base address of the account service (scheme, host, port; no trailing slash).
std::string service_origin();

// ---- paths -------------------------------------------------------------------
// Pairing: POST a JSON body {cihaz, kod}; only the status is read.
inline constexpr std::string_view kPathPairCode = "/api/masaustu/kod";
// Pairing poll: GET, the encoded code follows; answer {durum, oturum when "hazir"}.
inline constexpr std::string_view kPathPairStatus = "/api/masaustu/durum?kod=";
// Pairing page, opened in the browser; the encoded code follows.
inline constexpr std::string_view kPagePair = "/masaustu?kod=";
// Session refresh: POST with the session cookie; answer {oturum}.
inline constexpr std::string_view kPathRefresh = "/api/masaustu/yenile";
inline constexpr std::string_view kMethodRefresh = "POST";
// Public realtime credentials: GET without cookie; answer {app_key, cluster}.
inline constexpr std::string_view kPathRealtime = "/api/public/realtime";

// Paths the page may reach through the request helper: this one exactly, or
// anything under one of the prefixes.
inline constexpr std::string_view kPathAuthMe = "/api/auth/me";
inline constexpr std::array<std::string_view, 4> kAllowedPrefixes{"/api/panel/", "/api/masaustu/", "/api/public/",
                                                                  "/api/kick/"};

// ---- time-outs (whole request, body included) ----------------------------------
// A request of the page through the helper, and the pairing code's
// registration: a stalled service must not keep the page waiting for good (a
// send's spinner, a widget's load, the pairing panel).
inline constexpr long kRequestTimeoutMs = 30'000;
// One pairing poll: shorter than the panel's poll period (2,500 ms), so a
// stalled service never piles up requests, threads and sockets.
inline constexpr long kPollTimeoutMs = 2'000;

// ---- request and answer fields -----------------------------------------------
inline constexpr std::string_view kSessionCookie = "morvane_session";
inline constexpr std::string_view kFieldDevice = "cihaz";   // pairing body
inline constexpr std::string_view kFieldCode = "kod";       // pairing body
inline constexpr std::string_view kFieldStatus = "durum";   // pairing poll answer
inline constexpr std::string_view kFieldSession = "oturum";  // poll ("hazir") and refresh answers
inline constexpr std::string_view kFieldError = "error";    // error answers of the helper
inline constexpr std::string_view kStatusReady = "hazir";
inline constexpr std::string_view kStatusUnknown = "yok";
// Member of the session token's first part that holds the user name.
inline constexpr std::string_view kTokenUserField = "u";

// A plain GET of `path` (one of the constant paths above, appended to the
// origin as it is): no session cookie, no header or body of ours, redirects as
// the HTTP client's defaults. `timeout_ms` 0: no time-out. The HTTP layer's
// outcome is returned unmapped, so callers print statuses their own way.
Result<http::Response> public_get_at(std::string_view origin, std::string_view path, long timeout_ms = 0);

}  // namespace morvane::account
