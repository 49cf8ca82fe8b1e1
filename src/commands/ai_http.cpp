#include "commands/ai_http.hpp"

#include <glib.h>

#include <algorithm>
#include <cerrno>

#include "lib/text.hpp"

namespace morvane::ai {
namespace {

std::optional<std::string> charset_of(const std::optional<std::string>& content_type) {
  if (!content_type) return std::nullopt;
  const std::string type = ascii_lower(*content_type);
  const size_t at = type.find("charset=");
  if (at == std::string::npos) return std::nullopt;
  std::string value = type.substr(at + 8);
  value = value.substr(0, value.find(';'));
  value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == '"' || c == '\'' || c == ' '; }),
              value.end());
  return value;
}

}  // namespace

Exchange exchange(const http::Request& request) {
  // The body is collected in memory under the request's limit and its
  // source's share of the bodies held at once: answers that never end must
  // not take the program's memory with them, nor the other servers' room.
  long head_status = 0;
  auto answer = http::perform(request, nullptr, nullptr, &head_status);
  const bool too_large = !answer && answer.failure().kind == FailureKind::too_large;
  return Exchange{std::move(answer), head_status, too_large};
}

std::string decode_text(std::string_view body, const std::optional<std::string>& content_type) {
  std::string charset = charset_of(content_type).value_or("utf-8");
  if (charset == "utf-8" || charset == "utf8" || charset.empty()) return utf8_lossy(body);
  // As browsers read them: Latin-1 and ASCII labels mean windows-1252.
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii" || charset == "ascii" ||
      charset == "l1")
    charset = "windows-1252";
  GIConv conv = g_iconv_open("UTF-8", charset.c_str());
  if (conv == reinterpret_cast<GIConv>(-1)) return utf8_lossy(body);
  std::string out;
  gchar* in = const_cast<gchar*>(body.data());
  gsize in_left = body.size();
  char buf[4096];
  while (in_left > 0) {
    gchar* o = buf;
    gsize o_left = sizeof buf;
    const gsize rc = g_iconv(conv, &in, &in_left, &o, &o_left);
    out.append(buf, sizeof buf - o_left);
    if (rc == static_cast<gsize>(-1)) {
      if (errno == E2BIG) continue;
      // An undecodable or cut-off byte: one replacement character, then go on.
      out += "\xEF\xBF\xBD";
      ++in;
      --in_left;
    }
  }
  g_iconv_close(conv);
  return out;
}

std::string quoted_body(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "…";
}

}  // namespace morvane::ai
