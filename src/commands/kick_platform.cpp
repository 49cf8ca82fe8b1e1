/*
 * Looks up a channel on the platform and obtains the key and cluster for its realtime connection.
 * Both kinds of platform request start from kick_client, whose header set HttpClient::request
 * copies into each new request. The lookup streams the body into memory, sorts failures by status
 * and returns the JSON in its received order. The key is sought at the platform first and at the
 * program's own service second; either answer must pass validate_realtime_key, which also records
 * the source. No state outlives a call.
 */
#include "commands/kick_platform.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "build_config.hpp"
#include "morvane/service.hpp"
#include "lib/json_reader.hpp"
#include "lib/text.hpp"
#include "os/random.hpp"

namespace morvane::kick {
namespace {

using nlohmann::json;

// Removes all closing slashes, so that a path can be appended without doubling one and the Origin
// header carries none.
std::string without_trailing_slash(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

// ---- realtime-key checks ----------------------------------------------------------

std::string member_text(const json& value, std::string_view name) {
  // A value of the wrong shape reads as empty text, which then fails the length checks below, so
  // callers need no separate error path.
  if (!value.is_object()) return {};
  auto it = value.find(std::string(name));
  if (it == value.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

bool valid_app_key(std::string_view key) {
  // Written as explicit ASCII ranges, so the result does not depend on the locale. Seven
  // characters fail, eight letters or digits pass.
  if (key.size() < 8 || key.size() > 64) return false;
  for (unsigned char c : key)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

bool valid_cluster(std::string_view cluster) {
  // Only lower case is accepted: "eu" passes, "EU" does not.
  if (cluster.size() < 2 || cluster.size() > 20) return false;
  for (unsigned char c : cluster)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

// Appended rather than `string + literal`: GCC 12's link-time optimiser warns
// falsely (-Wstringop-overread) on the latter here.
std::string no_connection_text() {
  std::string text(kSourceKick);
  text += ": yanıtta pusher bağlantısı yok";
  return text;
}

// The "pusher" element of data.connections decides: its credentials, checked.
Result<RealtimeKey> key_from_connections(const json& answer) {
  // Each level is checked before it is entered, and any unexpected shape ends in the same text,
  // since the answer then offers no usable connection.
  if (!answer.is_object()) return Failure{no_connection_text()};
  auto data = answer.find(std::string(kFieldData));
  if (data == answer.end() || !data->is_object()) return Failure{no_connection_text()};
  auto list = data->find(std::string(kFieldConnections));
  if (list == data->end() || !list->is_array()) return Failure{no_connection_text()};
  for (const json& element : *list) {
    if (!element.is_object()) continue;
    auto provider = element.find(std::string(kFieldProvider));
    // Elements for other providers, or without a readable provider, are passed over.
    if (provider == element.end() || !provider->is_string() || provider->get<std::string>() != kProviderPusher)
      continue;
    auto credentials = element.find(std::string(kFieldCredentials));
    // The first pusher element settles the result: if its credentials are missing or invalid,
    // later elements are not tried.
    if (credentials == element.end()) return Failure{no_connection_text()};
    return validate_realtime_key(*credentials, kSourceKick);
  }
  return Failure{no_connection_text()};
}

// The name as one path segment: percent-encoded, so "/", "?" and "#" cannot
// change the path, and a name of only "." or ".." is written with encoded dots,
// since the URL layer would otherwise fold that dot segment away and climb out
// of the channel path.
std::string channel_segment(std::string_view name) {
  if (name == "." || name == "..") return name.size() == 1 ? "%2E" : "%2E%2E";
  return http::percent_encode(name);
}

// Whether the text is longer than `limit` UTF-16 units, as the page counts
// the input it takes; the walk stops at the first unit past the limit.
bool longer_than(std::string_view text, std::size_t limit) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = utf8_step(text, i);
    // Code points from U+10000 up take a surrogate pair in UTF-16. With a limit of 3, two letters
    // and one emoji count 1, 2, then 4, so the text is too long.
    units += step.value >= 0x10000 ? 2 : 1;
    if (units > limit) return true;
    i += step.length;
  }
  return false;
}

std::string name_too_long_text() {
  std::string text = "Kanal adı çok uzun: ";
  text += std::to_string(kMaxChannelNameUnits);
  text += " karakter sınırını aşıyor";
  return text;
}

struct Collected {
  std::string body;
};

// Sets no limit of its own and accepts every chunk; the bound on the body is the request's
// max_streamed_bytes.
bool collect(void* user, const char* data, size_t len) {
  auto* c = static_cast<Collected*>(user);
  c->body.append(data, len);
  return true;
}

}  // namespace

// ---- client ----------------------------------------------------------------------

http::Request HttpClient::request(std::string method, std::string url) const {
  http::Request req;
  req.method = std::move(method);
  req.url = std::move(url);
  req.source = http::Source::platform;
  // A copy, so headers that a caller adds to one request do not appear in the next.
  req.headers = default_headers;
  req.cookie_engine = true;
  return req;
}

// Origin goes out without a closing slash and Referer with one, whatever form the configured
// address has.
HttpClient kick_client(std::string_view site_origin) {
  const std::string origin = without_trailing_slash(site_origin);
  return HttpClient{{
      {"Accept", "application/json"},
      {"Content-Type", "application/json"},
      {"User-Agent",
       "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
       "Safari/537.36"},
      {"Origin", origin},
      {"Referer", origin + "/"},
      {"Accept-Language", "en-US,en;q=0.9,tr;q=0.8"},
      {"Sec-Fetch-Dest", "empty"},
      {"Sec-Fetch-Mode", "cors"},
      {"Sec-Fetch-Site", "same-origin"},
  }};
}

// ---- channel lookup -----------------------------------------------------------------

Result<nlohmann::ordered_json> get_user_info(std::string_view site_origin, std::string_view username,
                                             long timeout_ms) {
  // Trimmed before measuring, so surrounding blanks do not count towards the limit.
  const std::string name = trim_unicode(username);
  // Refused before any request is sent.
  if (longer_than(name, kMaxChannelNameUnits)) return Failure{name_too_long_text()};
  const HttpClient client = kick_client(site_origin);
  const std::string url = without_trailing_slash(site_origin) + std::string(kPathChannel) + channel_segment(name);
  http::Request req = client.request("GET", url);
  req.timeout_ms = timeout_ms;
  // Needed because the body is streamed into `answer`, which would otherwise grow with whatever
  // the server sends.
  req.max_streamed_bytes = http::kDefaultMaxBodyBytes;

  Collected answer;
  long head_status = 0;
  const auto out = http::perform_streaming(req, collect, &answer, nullptr, nullptr, &head_status);
  // When the transfer breaks off after the head, the status still comes from head_status. A 404
  // whose body was cut short is thus reported as a missing channel, not as a read error.
  const long status = out ? out->status : head_status;
  // Status 0 means that no head arrived at all.
  if (!out && status == 0) return Failure{"Kullanıcı bilgisi alınamadı: " + out.error()};
  if (status == 404) return Failure{"Kanal bulunamadı (404)"};
  if (status < 200 || status > 299) return Failure{"Kick erişimi engelledi (" + std::to_string(status) + ")"};
  // Reached only with a 2xx status, so the body is what failed. It must come before parsing, which
  // would otherwise see a partial text.
  if (!out) return Failure{"Cevap okunamadı: " + out.error()};
  // Handed on as received: the members keep the platform's order.
  auto value = read_json_ordered(answer.body);
  // A 2xx answer that is not JSON is taken for a block page, which is why the text says 403
  // although the status was a success.
  if (!value) return Failure{"Kick JSON yerine başka bir sayfa döndü (403)"};
  return value;
}

ChannelLookup default_channel_lookup() { return ChannelLookup{build::kSite, kChannelTimeoutMs}; }

// ---- realtime credentials -------------------------------------------------------------

nlohmann::ordered_json RealtimeKey::to_json() const {
  nlohmann::ordered_json out;
  out["app_key"] = app_key;
  out["cluster"] = cluster;
  out["kaynak"] = kaynak;
  return out;
}

// Expects both fields directly in `value` and accepts them only together. `label` starts the error
// text and, on success, becomes `kaynak`, which tells the page where the key came from.
Result<RealtimeKey> validate_realtime_key(const json& value, std::string_view label) {
  std::string app_key = member_text(value, kFieldAppKey);
  std::string cluster = member_text(value, kFieldCluster);
  if (!valid_app_key(app_key) || !valid_cluster(cluster))
    return Failure{std::string(label) + ": yanıtta geçerli pusher anahtarı yok"};
  return RealtimeKey{std::move(app_key), std::move(cluster), std::string(label)};
}

std::string hex_string(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High half first: 0x0A gives "0a", so each byte takes exactly two digits and the offsets in
    // uuid_v4 hold.
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

Result<std::string> uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = os::fill_random(bytes); !filled) return Failure{"rastgele sayı üretilemedi: " + filled.error()};
  // The high half of byte 6 is the version, 4: a random 0xFF becomes 0x4F.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  // The top two bits of byte 8 are the variant, binary 10: 0xFF becomes 0xBF, so its first digit
  // is 8, 9, a or b.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  const std::string hex = hex_string(bytes);
  // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12, giving 36 characters with the hyphens.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

std::string realtime_connection_body(std::string_view client_id) {
  // A plain json object keeps its keys sorted: capabilities before client, id before type.
  json body;
  body["client"] = {{"id", std::string(client_id)}, {"type", "web"}};
  // json::array states that this is a list with one object in it; bare nested braces could be read
  // as an object.
  body["capabilities"] = {{"accepted_providers", json::array({{{"provider", std::string(kProviderPusher)}}})}};
  return body.dump();
}

RealtimeSources default_realtime_sources() {
  return RealtimeSources{build::kSite, build::kWebApi, account::service_origin(), kRealtimeTimeoutMs};
}

// A realtime-credential source's answer as JSON, or its failure labelled with the source.
static Result<json> labelled_json(const Result<http::Response>& out, const std::string& label) {
  // Checked from the outside in: transport, status, then JSON. The label in front lets the
  // combined error of kick_realtime_anahtar show which source failed in which way.
  if (!out) return Failure{label + ": " + out.error()};
  const long status = out->status;
  if (status < 200 || status > 299) return Failure{label + ": HTTP " + std::to_string(status)};
  auto value = read_json(out->body);
  if (!value) return Failure{label + ": " + value.error()};
  return value;
}

Result<RealtimeKey> realtime_key_from_platform(std::string_view site, std::string_view web_api, long timeout_ms) {
  const std::string label(kSourceKick);
  // A fresh id for each call; if no random bytes can be had, the platform is not contacted.
  auto id = uuid_v4();
  if (!id) return Failure{label + ": " + id.error()};

  const HttpClient client = kick_client(site);
  http::Request req = client.request("POST", without_trailing_slash(web_api) + std::string(kPathRealtimeConnection));
  req.headers.emplace_back(kHeaderPlatform, kPlatformWeb);  // Content-Type is one of the client's own
  req.body = realtime_connection_body(*id);
  req.timeout_ms = timeout_ms;

  auto answer = labelled_json(http::perform(req), label);
  if (!answer) return answer.failure();
  // The platform nests the credentials in a list of connections, so they must be picked out before
  // validation.
  return key_from_connections(*answer);
}

Result<RealtimeKey> realtime_key_from_service(std::string_view service_origin, long timeout_ms) {
  const std::string label(kSourceMorvane);
  // A plain GET: no session cookie and no header of ours.
  auto answer = labelled_json(account::public_get_at(service_origin, account::kPathRealtime, timeout_ms), label);
  if (!answer) return answer.failure();
  // The service answers with the two fields at the top level, so the whole answer goes to the
  // validator.
  return validate_realtime_key(*answer, label);
}

// The service is asked only after the platform has failed for whatever reason, an invalid key
// included. Each source gets the full timeout_ms, so the whole call may take about twice as long.
// If both fail, both error texts are reported.
Result<RealtimeKey> kick_realtime_anahtar(const RealtimeSources& sources) {
  auto platform = realtime_key_from_platform(sources.site, sources.web_api, sources.timeout_ms);
  if (platform) return platform;
  auto service = realtime_key_from_service(sources.service_origin, sources.timeout_ms);
  if (service) return service;
  return Failure{"Pusher anahtarı alınamadı (" + platform.error() + "; " + service.error() + ")"};
}

}  // namespace morvane::kick
