#include "lib/text.hpp"

#include <vector>

namespace morvane {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

struct CodePoint {
  size_t begin;
  size_t end;
  char32_t value;  // U+FFFF stands for a byte that is not well-formed UTF-8
};

// Splits a text into code points; an ill-formed byte is one code point of its own.
std::vector<CodePoint> code_points(std::string_view s) {
  std::vector<CodePoint> out;
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      len = 1, cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07;
    }
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out.push_back({i, i + 1, 0xFFFF});
      ++i;
      continue;
    }
    out.push_back({i, i + len, cp});
    i += len;
  }
  return out;
}

char ascii_lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string trim_unicode(std::string_view text) {
  const auto cps = code_points(text);
  size_t first = 0;
  while (first < cps.size() && is_white_space(cps[first].value)) ++first;
  size_t last = cps.size();
  while (last > first && is_white_space(cps[last - 1].value)) --last;
  if (first == last) return {};
  return std::string(text.substr(cps[first].begin, cps[last - 1].end - cps[first].begin));
}

bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower_char(c);
  return out;
}

bool starts_with_ascii_icase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower_char(text[i]) != ascii_lower_char(prefix[i])) return false;
  return true;
}

}  // namespace morvane
