#pragma once
// The Kick platform as the back end sees it: the requests it sends, the
// fields it reads, the client every platform request goes through, the
// channel lookup and the realtime credentials (platform first, then the
// account service's public path).
//
// The functions that take base addresses exist so tests can point them at
// servers of their own; the commands pass those of their state
// (`ChannelLookup`, `RealtimeSources`), which the program sets to the build's
// hosts.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "os/http.hpp"

namespace morvane::kick {

// ---- requests and fields -------------------------------------------------------
// Channel record: GET on the site, the percent-encoded slug follows.
inline constexpr std::string_view kPathChannel = "/api/v2/channels/";
// Realtime connection credentials: POST on the web-API host.
inline constexpr std::string_view kPathRealtimeConnection = "/api/v1/realtime/connection";
inline constexpr std::string_view kHeaderPlatform = "X-Kick-Platform";
inline constexpr std::string_view kPlatformWeb = "web";
// Answer of the realtime request: data.connections[] = {provider, credentials}.
inline constexpr std::string_view kFieldData = "data";
inline constexpr std::string_view kFieldConnections = "connections";
inline constexpr std::string_view kFieldProvider = "provider";
inline constexpr std::string_view kFieldCredentials = "credentials";
inline constexpr std::string_view kProviderPusher = "pusher";
// Credentials, in the platform's answer and in the account service's alike.
inline constexpr std::string_view kFieldAppKey = "app_key";
inline constexpr std::string_view kFieldCluster = "cluster";
// Source labels of `RealtimeKey::kaynak`.
inline constexpr std::string_view kSourceKick = "kick";
inline constexpr std::string_view kSourceMorvane = "morvane";

// ---- time-outs (whole request, body included) ----------------------------------
inline constexpr long kChannelTimeoutMs = 15'000;
inline constexpr long kRealtimeTimeoutMs = 8'000;

// ---- the platform client -------------------------------------------------------
// Default headers that go on every request of a client, in this order.
struct HttpClient {
  http::Headers default_headers;
  http::Request request(std::string method, std::string url) const;
};

// The client of the platform's web API with its browser-like headers; Origin
// and Referer name the platform site. Built anew for every command run.
HttpClient kick_client(std::string_view site_origin);

// ---- channel lookup -------------------------------------------------------------
// The longest channel name looked up, in UTF-16 units after trimming: the
// connect screen's input limit (CONNECT_INPUT_LIMIT of
// frontend/src/chat/views/connectInput.ts), so every name the page can send
// is asked for. The platform's names are at most 25 characters; a longer one
// cannot exist, and a name of megabytes would only make an address the HTTP
// layer refuses after seconds of work.
inline constexpr std::size_t kMaxChannelNameUnits = 64;

// The platform's channel record for `username` (trimmed, percent-encoded as
// one path segment), handed on as parsed. Error texts, tested in this order:
// "Kanal adı çok uzun: 64 karakter sınırını aşıyor" (nothing is sent),
// "Kullanıcı bilgisi alınamadı: …", "Kanal bulunamadı (404)",
// "Kick erişimi engelledi (<status>)", "Cevap okunamadı: …",
// "Kick JSON yerine başka bir sayfa döndü (403)".
// Members keep the platform's order; a body over 16 MB is refused ("Cevap okunamadı: …").
Result<nlohmann::ordered_json> get_user_info(std::string_view site_origin, std::string_view username,
                                             long timeout_ms = kChannelTimeoutMs);

// What the channel-lookup command works with: the platform site it asks, and
// the whole request's time-out.
struct ChannelLookup {
  std::string site;
  long timeout_ms = kChannelTimeoutMs;
};
ChannelLookup default_channel_lookup();

// ---- realtime credentials -------------------------------------------------------
struct RealtimeKey {
  std::string app_key;
  std::string cluster;
  std::string kaynak;
  nlohmann::ordered_json to_json() const;
};

// The key record of `value` ({app_key, cluster} at its top level) when both
// are well formed: app_key 8-64 ASCII letters or digits, cluster 2-20 of
// a-z, 0-9 and "-". Otherwise "<label>: yanıtta geçerli pusher anahtarı yok".
Result<RealtimeKey> validate_realtime_key(const nlohmann::json& value, std::string_view label);

// Lower-case hexadecimal, two digits per byte.
std::string hex_string(std::span<const std::uint8_t> bytes);
// A random version-4 UUID text from the OS random source.
Result<std::string> uuid_v4();

// The body of the realtime-connection request, keys in ascending order.
std::string realtime_connection_body(std::string_view client_id);

struct RealtimeSources {
  std::string site;            // Origin/Referer of the platform client
  std::string web_api;         // host of the realtime-connection request
  std::string service_origin;  // the account service
  long timeout_ms = kRealtimeTimeoutMs;
};
RealtimeSources default_realtime_sources();

// Each source alone: the key, or its labelled error text ("kick: …", "morvane: …").
Result<RealtimeKey> realtime_key_from_platform(std::string_view site, std::string_view web_api, long timeout_ms);
Result<RealtimeKey> realtime_key_from_service(std::string_view service_origin, long timeout_ms);

// The platform first, the account service only when the platform failed.
// Both failed: "Pusher anahtarı alınamadı (<kick text>; <morvane text>)".
Result<RealtimeKey> kick_realtime_anahtar(const RealtimeSources& sources);

}  // namespace morvane::kick
