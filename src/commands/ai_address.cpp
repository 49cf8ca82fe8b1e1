/*
 * Splits address text into its URL parts and derives from them the strings a key is bound to.
 * key_address trims the text and calls parse_url, which takes off the scheme, the authority and
 * the tail in turn and hands the host to parse_host. That function settles on IPv6, IPv4 or a
 * name, so different spellings of one host come out as one string. Nothing is kept between calls.
 * Inner helpers report failure as an empty optional, which the two outer steps turn into a Result
 * with a message for the user.
 */
#include "commands/ai_address.hpp"

#include <glib.h>
#include <idn2.h>

#include <algorithm>
#include <array>
#include <vector>

#include "lib/text.hpp"

namespace morvane::ai {
namespace {

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Needs a character that passed is_hex. Setting bit 0x20 folds capitals: 'B' (0x42) becomes 'b'
// (0x62), and 'b' - 'a' + 10 is 11.
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// An empty result, as for "file" or an unknown scheme, compares unequal to every port number, so
// parse_url then keeps whatever port was written.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// Percent-encode sets, on the bytes of UTF-8 text.
bool in_c0_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
// Each set from here on widens the one before it. None contains '%', so an escape already in the
// input passes through unchanged instead of becoming "%25".
bool in_query_set(unsigned char c) { return in_c0_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>'; }
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
bool in_path_set(unsigned char c) { return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}'; }

template <class Pred>
void percent_encode_into(std::string& out, std::string_view s, Pred pred) {
  static const char* hex = "0123456789ABCDEF";
  // The bytes must be unsigned: they are shifted to index the hex table, and a negative char would
  // index outside it. The two UTF-8 bytes C3 A9 become "%C3%A9".
  for (unsigned char c : s) {
    if (pred(c)) {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' without two hex digits after it is copied as it stands. In a special host it is then
    // refused by forbidden_domain_code_point, which lists '%'.
    if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}
bool forbidden_domain_code_point(unsigned char c) {
  return forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// ---- IPv6 ----------------------------------------------------------------------
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
  // Pieces start at zero, so a "::" gap needs no filling, only the later pieces moved to the end.
  // compress holds the index of the first piece after the gap, and at() gives -1 past the end,
  // which no byte can equal.
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  std::optional<int> compress;
  size_t p = 0;
  auto at = [&](size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" would leave the length of each gap undecided, so it is refused.
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    int value = 0, length = 0;
    while (length < 4 && at(p) != -1 && is_hex(static_cast<char>(at(p)))) {
      value = value * 16 + hex_value(static_cast<char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hexadecimal were the first decimal number of an embedded IPv4
      // address, so the position goes back to read them again. The address fills two pieces, hence
      // at most six may come before it.
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the very end is refused; for "1::" the second colon is still ahead and
      // is handled by the next round.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces read after the gap to the end, last one first. For "::1", compress is 1 and
    // piece is 2, so one swap puts the 1 from index 1 into index 7 and leaves zeros before it.
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    // Without a gap all eight pieces must have been written out.
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& a) {
  // The first longest run of two or more zero pieces is compressed.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && a[i] == 0) continue;
    ignore0 = false;
    if (best == i) {
      // After a non-zero piece its own ':' is already in the output, so one more completes the
      // "::". Only a run at the very start has to write both.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buf[8];
    g_snprintf(buf, sizeof buf, "%x", a[i]);
    out += buf;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// ---- IPv4 ----------------------------------------------------------------------
// A number part: decimal, octal with a leading "0", hexadecimal with "0x".
std::optional<unsigned long long> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  // A bare "0x" counts as zero. A lone "0" never gets here empty, because the octal branch needs
  // at least two characters.
  if (s.empty()) return 0;
  unsigned long long v = 0;
  for (char c : s) {
    int d;
    if (radix == 16 && is_hex(c))
      d = hex_value(c);
    else if (radix == 10 && is_digit(c))
      d = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7')
      d = c - '0';
    else
      return std::nullopt;
    v = v * radix + d;
    if (v > 0xFFFFFFFFFFull) v = 0xFFFFFFFFFFull;  // already too large; keep it from wrapping
  }
  return v;
}

// The host's labels between dots, empty ones included.
std::vector<std::string_view> split_dots(std::string_view host) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool ends_in_a_number(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  // One trailing dot is allowed, so "1.2.3.4." is judged by its "4". This test decides whether
  // parse_host treats the host as IPv4 at all.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X'))
    return std::all_of(last.begin() + 2, last.end(), is_hex);
  return false;
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<unsigned long long> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  const unsigned long long limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  unsigned long long ipv4 = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return std::to_string((ipv4 >> 24) & 255) + "." + std::to_string((ipv4 >> 16) & 255) + "." +
         std::to_string((ipv4 >> 8) & 255) + "." + std::to_string(ipv4 & 255);
}

// ---- hosts ----------------------------------------------------------------------
// Domain to ASCII: plain ASCII labels only lose their capitals; anything else
// (non-ASCII, or an "xn--" label) goes through IDNA (UTS #46, non-transitional).
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  const bool ascii =
      std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string lowered = ascii_lower(domain);
  bool has_punycode = lowered.starts_with("xn--") || lowered.find(".xn--") != std::string::npos;
  if (ascii && !has_punycode) return lowered;
  // With an explicit length this check also fails on a zero byte, so the C string passed to
  // libidn2 below cannot end earlier than the domain does.
  if (!g_utf8_validate(domain.data(), static_cast<gssize>(domain.size()), nullptr)) return std::nullopt;
  char* out = nullptr;
  const int rc = idn2_to_ascii_8z(domain.c_str(), &out, IDN2_NONTRANSITIONAL);
  if (rc != IDN2_OK || !out) {
    // The buffer belongs to libidn2 and is released with idn2_free on both paths; the result is
    // copied out before that.
    if (out) idn2_free(out);
    return std::nullopt;
  }
  std::string result = ascii_lower(out);
  idn2_free(out);
  return result;
}

std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return std::nullopt;
    return serialize_ipv6(*v6);
  }
  // Hosts of other schemes are neither decoded nor lower-cased, and digits in them are not read as
  // IPv4.
  if (!special) {
    for (unsigned char c : input)
      if (forbidden_host_code_point(c)) return std::nullopt;
    std::string out;
    percent_encode_into(out, input, in_c0_set);
    return out;
  }
  // The order matters: decoding and IDNA come first, and the forbidden characters are looked for
  // in their result. An escaped slash, "%2F", is therefore refused just like a plain one.
  const std::string domain = percent_decode(input);
  auto ascii = domain_to_ascii(domain);
  if (!ascii || ascii->empty()) return std::nullopt;
  for (unsigned char c : *ascii)
    if (forbidden_domain_code_point(c)) return std::nullopt;
  // A host whose last label is a number must be a valid IPv4 address and never falls back to a
  // name: "foo.1" fails because "foo" is no number.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// The escaped spellings count as dots too, so "%2e%2e" climbs a level just as ".." does.
bool is_single_dot(std::string_view s) { return s == "." || ascii_lower(s) == "%2e"; }
bool is_double_dot(std::string_view s) {
  const std::string l = ascii_lower(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// The hierarchical path of a special URL (or a non-special one with a host
// or a leading slash): dot segments resolved, each segment percent-encoded.
std::string parse_path(std::string_view in, bool special) {
  std::vector<std::string> segments;
  auto is_sep = [&](char c) { return c == '/' || (special && c == '\\'); };
  size_t p = 0;
  // The leading separator is optional and makes no segment of its own. Empty input still yields
  // one empty segment, so the result is "/".
  if (p < in.size() && is_sep(in[p])) ++p;
  for (;;) {
    size_t end = p;
    while (end < in.size() && !is_sep(in[end])) ++end;
    const std::string_view raw = in.substr(p, end - p);
    const bool more = end < in.size();
    if (is_double_dot(raw)) {
      if (!segments.empty()) segments.pop_back();
      // A dot segment at the end leaves an empty segment to keep the trailing slash: "/a/b/.."
      // becomes "/a/", while "/a/../b" becomes "/b". Climbing above the root has no effect.
      if (!more) segments.emplace_back();
    } else if (is_single_dot(raw)) {
      if (!more) segments.emplace_back();
    } else {
      std::string seg;
      percent_encode_into(seg, raw, in_path_set);
      segments.push_back(std::move(seg));
    }
    if (!more) break;
    p = end + 1;
  }
  std::string out;
  for (const auto& s : segments) out += "/" + s;
  return out;
}

}  // namespace

std::string ParsedUrl::href_without_fragment() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (path.starts_with("//")) {
    // Without a host, a path starting with "//" would be read back as an authority. The "/." in
    // front prevents that and disappears again when parse_path resolves it.
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  return out;
}

Result<ParsedUrl> parse_url(std::string_view raw) {
  // Leading and trailing C0 controls and spaces go, then every tab and newline.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string input;
  for (char c : raw)
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
  // The views below, rest and auth among them, point into input, so it must stay unchanged until
  // the return. Whatever goes into url is copied.
  const std::string_view in = input;

  ParsedUrl url;
  // Scheme.
  if (in.empty() || !is_alpha(in[0])) return fail(std::string(kInvalidAddress));
  size_t p = 1;
  while (p < in.size() && (is_alpha(in[p]) || is_digit(in[p]) || in[p] == '+' || in[p] == '-' || in[p] == '.')) ++p;
  // A scheme is required, so a bare host name fails here. "localhost:8080" passes with "localhost"
  // as its scheme and no host, and key_address turns it away later.
  if (p >= in.size() || in[p] != ':') return fail(std::string(kInvalidAddress));
  url.scheme = ascii_lower(in.substr(0, p));
  std::string_view rest = in.substr(p + 1);
  const bool special = is_special(url.scheme);

  // The part after the path: query and fragment.
  auto split_tail = [&](std::string_view s) {
    // The fragment is cut before the query is looked for, so a '?' after the '#' stays in the
    // fragment. The caller gets back only the path part.
    const size_t hash = s.find('#');
    if (hash != std::string_view::npos) {
      url.fragment = std::string(s.substr(hash + 1));
      s = s.substr(0, hash);
    }
    const size_t q = s.find('?');
    if (q != std::string_view::npos) {
      std::string query;
      percent_encode_into(query, s.substr(q + 1), special ? in_special_query_set : in_query_set);
      url.query = std::move(query);
      s = s.substr(0, q);
    }
    return s;
  };
  auto is_sep = [&](char c) { return c == '/' || (special && c == '\\'); };

  if (url.scheme == "file") {
    url.host = "";
    if (rest.size() >= 2 && is_sep(rest[0]) && is_sep(rest[1])) {
      rest.remove_prefix(2);
      size_t end = 0;
      while (end < rest.size() && !is_sep(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
      const std::string_view buffer = rest.substr(0, end);
      // A drive letter after the two slashes is no host. It stays in rest and becomes the first
      // path segment, giving "/C:/x" for "C:/x".
      if (!is_windows_drive_letter(buffer)) {
        rest.remove_prefix(end);
        if (!buffer.empty()) {
          auto host = parse_host(buffer, true);
          if (!host) return fail(std::string(kInvalidAddress));
          // For files, "localhost" and no host mean the same, and both are stored as an empty
          // string.
          url.host = *host == "localhost" ? std::string() : *host;
        }
      }
    }
    url.path = parse_path(split_tail(rest), true);
    return url;
  }

  const bool authority = special || rest.starts_with("//");
  if (!authority) {
    rest = split_tail(rest);
    if (!rest.empty() && rest[0] == '/') {
      url.path = parse_path(rest, false);
    } else {
      // With neither an authority nor a leading slash the path is opaque: no segments, no dot
      // resolution, only control and non-ASCII bytes encoded.
      std::string opaque;
      percent_encode_into(opaque, rest, in_c0_set);
      url.path = std::move(opaque);
    }
    return url;
  }
  // Authority: special schemes skip every slash and backslash before it.
  if (special)
    while (!rest.empty() && is_sep(rest[0])) rest.remove_prefix(1);
  else
    rest.remove_prefix(2);
  // In special schemes a backslash ends the authority as well, so `a\@b` has host "a" and the rest
  // is path. The '@' is searched for only inside this part.
  size_t end = 0;
  while (end < rest.size() && !is_sep(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
  std::string_view auth = rest.substr(0, end);
  rest.remove_prefix(end);

  const size_t at = auth.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view info = auth.substr(0, at);
    auth.remove_prefix(at + 1);
    if (auth.empty()) return fail(std::string(kInvalidAddress));
    // Earlier "@" signs belong to the user name or password, encoded.
    const auto userinfo_set = [](unsigned char c) {
      return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
             c == '|';
    };
    // The first colon separates the name from the password; later ones go into the password as
    // "%3A". Without a colon, substr up to npos takes the whole text as the name.
    const size_t colon = info.find(':');
    percent_encode_into(url.username, info.substr(0, colon), userinfo_set);
    if (colon != std::string_view::npos) percent_encode_into(url.password, info.substr(colon + 1), userinfo_set);
  }
  // Host and port: the first ":" outside brackets.
  size_t colon = std::string_view::npos;
  // Colons inside brackets belong to an IPv6 address: in "[::1]:80" only the one after ']' starts
  // the port.
  bool in_brackets = false;
  for (size_t i = 0; i < auth.size(); ++i) {
    if (auth[i] == '[') in_brackets = true;
    if (auth[i] == ']') in_brackets = false;
    if (auth[i] == ':' && !in_brackets) {
      colon = i;
      break;
    }
  }
  const std::string_view host_text = auth.substr(0, colon);
  if (colon != std::string_view::npos && host_text.empty()) return fail(std::string(kInvalidAddress));
  if (host_text.empty()) {
    if (special) return fail(std::string(kInvalidAddress));
    // Other schemes may have an empty host, but not together with a user name or password.
    if (!url.username.empty() || !url.password.empty()) return fail(std::string(kInvalidAddress));
    url.host = "";
  } else {
    auto host = parse_host(host_text, special);
    if (!host) return fail(std::string(kInvalidAddress));
    url.host = std::move(*host);
  }
  if (colon != std::string_view::npos) {
    const std::string_view port_text = auth.substr(colon + 1);
    // The range is checked after each digit, so a long run of digits cannot overflow. Leading
    // zeros are accepted, and a colon with nothing after it means no port.
    unsigned long port = 0;
    for (char c : port_text) {
      if (!is_digit(c)) return fail(std::string(kInvalidAddress));
      port = port * 10 + (c - '0');
      if (port > 65535) return fail(std::string(kInvalidAddress));
    }
    // The scheme's default port is dropped, so "h:443" and "h" give the same https address, while
    // 8443 is kept.
    if (!port_text.empty() && default_port(url.scheme) != port) url.port = static_cast<std::uint16_t>(port);
  }
  rest = split_tail(rest);
  // Special URLs get at least "/" as their path; for other schemes an empty path stays empty.
  if (special || !rest.empty()) url.path = parse_path(rest, special);
  return url;
}

Result<KeyAddress> key_address(std::string_view address) {
  auto parsed = parse_url(trim_unicode(address));
  if (!parsed) return parsed.failure();
  ParsedUrl& url = *parsed;
  // An empty host also covers "file" addresses and opaque ones such as "mailto:x", which parse
  // without error.
  if (!url.host || url.host->empty()) return fail(std::string(kNeedsHttps));
  // The host is already in ASCII lower case after the parse.
  const std::string& host = *url.host;
  const bool loopback = host == "localhost" || host == "127.0.0.1";
  if (!(url.scheme == "https" || (url.scheme == "http" && loopback))) return fail(std::string(kNeedsHttps));
  // A user name or password in the address would travel beside the key.
  if (!url.username.empty() || !url.password.empty()) return fail(std::string(kInvalidAddress));
  // The port appears only when it differs from the default. The binding adds the scheme, so http
  // and https on one host give different bindings.
  std::string normalized = url.port ? host + ":" + std::to_string(*url.port) : host;
  std::string binding = url.scheme + "://" + normalized;
  // host refers into url, so both strings must be finished before url is moved away here.
  return KeyAddress{std::move(normalized), std::move(binding), std::move(url)};
}

// Applies the same checks as key_address and fails with the same messages, but drops the scheme
// and the parsed URL.
Result<std::string> normalize_api_address(std::string_view address) {
  auto key = key_address(address);
  if (!key) return key.failure();
  return std::move(key->normalized);
}

}  // namespace morvane::ai
