/*
 * Decides which version is newer, what a manifest offers for one platform, and whether a package
 * is what its publisher signed. The functions keep no state and report bad input as a failed
 * `Result`. `parse_manifest` and `is_newer` rest on `parse_version`, whose checks `compare` relies
 * on. `verify_release` goes through `verify`, which proves both the data and the trusted comment,
 * and then reads the version out of that comment.
 */
#include "shell/updater_release.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

namespace morvane::updater {
namespace {

constexpr const char* kNotMinisign = "imza bir minisign imzası değil";

// ---- small helpers -----------------------------------------------------------------------

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The alphabet of pre-release and build identifiers. Empty is refused, which catches doubled or
// trailing dots such as "1.0.0-rc..1".
bool identifier_chars(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

// Leading zeros are refused, so "0" is valid and "07" is not. Nineteen digits is the longest
// length that always fits: 9999999999999999999 is below the 64-bit maximum of
// 18446744073709551615, so the loop cannot overflow.
std::optional<std::uint64_t> numeric(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0') || s.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  return v;
}

// Gives one piece more than there are separators, keeping empty ones: "1..2" yields "1", "" and
// "2", and empty text yields one empty piece. The pieces point into the caller's text, which must
// outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    auto at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

std::optional<std::string> base64_decode(std::string_view text) {
  // Decoded data is shorter than its base64 form, so the text's own length is room enough; the
  // string is cut to the real length afterwards.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Whitespace is skipped. Because an end pointer is passed, the decoder may stop at a foreign
  // character without failing, so the end is compared to make sure the whole text was used.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// The lines of a minisign file, given as its text or in base64.
std::optional<std::vector<std::string>> minisign_lines(std::string_view given) {
  std::string text;
  if (given.starts_with("untrusted comment:")) {
    text = std::string(given);
  } else {
    auto decoded = base64_decode(given);
    if (!decoded) return std::nullopt;
    text = std::move(*decoded);
  }
  std::vector<std::string> lines;
  for (auto line : split(text, '\n')) {
    // Accepts files with Windows line endings. Blank lines at the end are dropped below, but those
    // in between stay, since callers address lines by position.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string hex_id(const unsigned char* id) {
  // minisign prints the key id as a little-endian number.
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Walks the eight bytes from last to first: 01 02 03 04 05 06 07 08 prints as 0807060504030201.
  for (int i = 7; i >= 0; --i) {
    out += digits[id[i] >> 4];
    out += digits[id[i] & 15];
  }
  return out;
}

}  // namespace

// ---- versions -------------------------------------------------------------------

Result<Version> parse_version(std::string_view text) {
  const auto bad = [&] { return fail("geçersiz sürüm numarası: \"" + std::string(text) + "\""); };
  std::string_view core = text;
  // The plus is searched first because build metadata may contain dashes: in "1.2.3+a-b" the dash
  // starts no pre-release. The metadata is checked and then dropped, so it has no effect on the
  // order.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    for (auto id : split(core.substr(plus + 1), '.'))
      if (!identifier_chars(id)) return bad();
    core = core.substr(0, plus);
  }
  Version v;
  // The first dash separates the pre-release; later ones belong to it, so "1.0.0-rc-1" has the
  // single identifier "rc-1".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    for (auto id : split(core.substr(dash + 1), '.')) {
      // All-digit identifiers must also pass `numeric`, which `compare` dereferences without a
      // test.
      if (!identifier_chars(id) || (all_digits(id) && !numeric(id))) return bad();
      v.pre.emplace_back(id);
    }
    core = core.substr(0, dash);
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) return bad();
  auto ma = numeric(parts[0]), mi = numeric(parts[1]), pa = numeric(parts[2]);
  if (!ma || !mi || !pa) return bad();
  v.major = *ma;
  v.minor = *mi;
  v.patch = *pa;
  return v;
}

// Negative, zero or positive as `a` is older, equal or newer. It expects versions from
// `parse_version`.
int compare(const Version& a, const Version& b) {
  auto cmp = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const bool an = all_digits(a.pre[i]), bn = all_digits(b.pre[i]);
    int c = 0;
    // Numbers compare by value, so rc.2 is older than rc.10. Mixed identifiers compare as text,
    // where "rc2" ranks above "rc10" because '2' is greater than '1'.
    if (an && bn) c = cmp(*numeric(a.pre[i]), *numeric(b.pre[i]));
    else if (an != bn) c = an ? -1 : 1;  // numeric identifiers rank lower
    else c = a.pre[i] < b.pre[i] ? -1 : (a.pre[i] > b.pre[i] ? 1 : 0);
    if (c) return c;
  }
  // With equal leading identifiers the longer list is newer: 1.0.0-rc is older than 1.0.0-rc.1.
  return cmp(a.pre.size(), b.pre.size());
}

Result<bool> is_newer(std::string_view candidate, std::string_view current) {
  auto c = parse_version(candidate);
  if (!c) return c.failure();
  auto r = parse_version(current);
  if (!r) return r.failure();
  // Strictly greater, so an equal version is no update, nor is one that differs in build metadata
  // alone.
  return compare(*c, *r) > 0;
}

// ---- manifest -------------------------------------------------------------------

std::string platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

// Looks only at the entry for `platform`; mistakes in the entries of other platforms do not
// matter. The version is checked for form but kept as text, because `verify_release` compares it
// literally.
Result<Manifest> parse_manifest(std::string_view json_text, std::string_view platform) {
  // The last argument turns off exceptions; broken JSON comes back as a discarded value.
  const auto j = nlohmann::json::parse(json_text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("güncelleme bilgisi bir JSON nesnesi değil");
  // A field of the wrong type counts as missing, so `get` is not reached with a type it would
  // throw on.
  auto text = [&](const nlohmann::json& o, const char* key) -> std::optional<std::string> {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  Manifest m;
  auto version = text(j, "version");
  if (!version) return fail("güncelleme bilgisinde \"version\" yok");
  if (auto v = parse_version(*version); !v) return v.failure();
  m.version = *version;
  // Notes and date are optional; missing ones become empty strings, which `check` sends to the
  // page as null.
  m.notes = text(j, "notes").value_or("");
  m.pub_date = text(j, "pub_date").value_or("");
  auto platforms = j.find("platforms");
  if (platforms == j.end() || !platforms->is_object()) return fail("güncelleme bilgisinde \"platforms\" yok");
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object())
    return fail("güncelleme bilgisinde " + std::string(platform) + " için paket yok");
  auto url = text(*entry, "url");
  auto signature = text(*entry, "signature");
  if (!url || !signature || signature->empty()) return fail(std::string(platform) + " paketi için \"url\" ve \"signature\" gerekli");
  if (!url->starts_with("https://")) return fail("paket adresi https değil: " + *url);
  m.url = *url;
  m.signature = *signature;
  return m;
}

// ---- signatures (minisign) ---------------------------------------------------------------

Result<PublicKey> parse_public_key(std::string_view configured) {
  if (configured.empty()) return fail("güncelleme anahtarı tanımlanmamış");
  std::optional<std::string> line;
  if (auto lines = minisign_lines(configured); lines && lines->size() >= 2 && lines->at(0).starts_with("untrusted comment:"))
    line = lines->at(1);
  else
    line = std::string(configured);  // the bare key line
  auto raw = base64_decode(*line);
  // 42 bytes are the two letters "Ed", 8 bytes of key id and 32 bytes of Ed25519 key, which
  // explains the offsets 2 and 10 below.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return fail("güncelleme anahtarı bir minisign açık anahtarı değil");
  PublicKey k;
  std::memcpy(k.key_id.data(), raw->data() + 2, 8);
  std::memcpy(k.key.data(), raw->data() + 10, 32);
  return k;
}

// Expects four lines: untrusted comment, signature, trusted comment, and a global signature over
// the previous two. Returns the trusted comment, and only after both signatures have held, so a
// caller may rely on its content.
Result<std::string> verify(std::string_view data, std::string_view signature, const PublicKey& key) {
  auto lines = minisign_lines(signature);
  if (!lines || lines->size() < 4 || !lines->at(0).starts_with("untrusted comment:") ||
      !lines->at(2).starts_with("trusted comment: "))
    return fail(kNotMinisign);
  auto sig = base64_decode(lines->at(1));
  auto global = base64_decode(lines->at(3));
  // 74 bytes are the algorithm's two letters, 8 bytes of key id and a 64-byte signature.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return fail(kNotMinisign);
  const std::string alg = sig->substr(0, 2);
  if (alg != "Ed" && alg != "ED") return fail("desteklenmeyen imza algoritması");
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data());
  // The id merely selects the key and proves nothing. Comparing it first gives a clearer message
  // than a failed signature would.
  if (std::memcmp(sig_bytes + 2, key.key_id.data(), 8) != 0)
    return fail("paket başka bir anahtarla imzalanmış (" + hex_id(sig_bytes + 2) + ", beklenen " +
                hex_id(key.key_id.data()) + ")");

  std::string message;
  // "ED" signs the 64-byte BLAKE2b hash of the data, "Ed" the data itself. The letters differ only
  // in case, so the comparison must stay case-sensitive.
  if (alg == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    message.assign(reinterpret_cast<char*>(digest), sizeof digest);
  } else {
    message.assign(data);
  }
  if (crypto_sign_verify_detached(sig_bytes + 10, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.key.data()) != 0)
    return fail("paketin imzası geçersiz");

  // The trusted comment is signed together with the signature itself.
  std::string comment = lines->at(2).substr(std::string_view("trusted comment: ").size());
  // The signed bytes are the 64 signature bytes without algorithm and key id, followed by the
  // comment without its prefix. This ties the comment to this one signature, so it cannot be moved
  // to another package.
  const std::string signed_comment = sig->substr(10, 64) + comment;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0)
    return fail("imzanın güvenilir açıklaması geçersiz");
  return comment;
}

// A valid signature alone would also let an older genuine package pass under a newer number; the
// signed version rules that out.
Result<void> verify_release(std::string_view data, std::string_view signature, const PublicKey& key,
                            std::string_view version) {
  auto comment = verify(data, signature, key);
  if (!comment) return comment.failure();
  // Every "version" field the publisher signed must name the offered version.
  bool named = false;
  // Fields are separated by tabs. With a comment of "timestamp:1", a tab and "version:1.4.0", the
  // offered version must read exactly "1.4.0"; "1.4.0+b" is refused although it compares as equal
  // in `compare`.
  for (auto field : split(*comment, '\t')) {
    if (!field.starts_with("version:")) continue;
    const std::string_view signed_version = field.substr(std::string_view("version:").size());
    if (signed_version != version)
      return fail("imzalı sürüm (" + std::string(signed_version) + ") bildirilen sürümle (" + std::string(version) +
                  ") uyuşmuyor");
    named = true;
  }
  if (!named) return fail("imzada sürüm bilgisi yok");
  return success();
}

}  // namespace morvane::updater
