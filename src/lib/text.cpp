/*
 * Decodes UTF-8 step by step and builds the text helpers on that walk. utf8_step judges one
 * sequence; utf8_lossy copies or replaces each step, while trim_unicode works on the list
 * code_points makes of them. The ASCII helpers go byte by byte without decoding, since every byte
 * of a multi-byte character is 0x80 or above and cannot be mistaken for a letter.
 */
#include "lib/text.hpp"

#include <vector>

namespace morvane {
namespace {

// U+FFFF is not in the list, so an ill-formed byte stops the trimming.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

struct CodePoint {
  size_t begin;
  size_t end;
  char32_t value;  // U+FFFF stands for a byte that is not well-formed UTF-8
};

// Splits a text into code points; an ill-formed sequence is one of its own.
std::vector<CodePoint> code_points(std::string_view s) {
  std::vector<CodePoint> out;
  for (size_t i = 0; i < s.size();) {
    const Utf8Step step = utf8_step(s, i);
    out.push_back({i, i + step.length, step.valid ? step.value : 0xFFFF});
    i += step.length;
  }
  return out;
}

char ascii_lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Utf8Step utf8_step(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return {b, 1, true};
  int need = 0;
  char32_t value = 0;
  // The second byte's range; every later one is 80..BF.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0, C1 and F5 to FF can begin no well-formed sequence and fall through to the last branch. The
  // narrowed second byte excludes the rest: below E0 A0 and F0 90 lie overlong forms, above ED 9F
  // the surrogates, above F4 8F values past U+10FFFF.
  if (b >= 0xC2 && b <= 0xDF) need = 1, value = b & 0x1F;
  else if (b == 0xE0) need = 2, value = b & 0x0F, lo = 0xA0;
  else if (b == 0xED) need = 2, value = b & 0x0F, hi = 0x9F;
  else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) need = 2, value = b & 0x0F;
  else if (b == 0xF0) need = 3, value = b & 0x07, lo = 0x90;
  else if (b == 0xF4) need = 3, value = b & 0x07, hi = 0x8F;
  else if (b >= 0xF1 && b <= 0xF3) need = 3, value = b & 0x07;
  else return {0, 1, false};
  std::size_t j = at + 1;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= text.size()) return {0, j - at, false};
    const auto c = static_cast<unsigned char>(text[j]);
    // The offending byte is not counted: E2 82 41 gives length 2, and the walk resumes at 41.
    if (c < lo || c > hi) return {0, j - at, false};
    // Six bits per byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (c & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return {value, j - at, true};
}

std::string utf8_lossy(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    const Utf8Step step = utf8_step(in, i);
    if (step.valid) out.append(in.substr(i, step.length));
    else out += kReplacement;
    i += step.length;
  }
  return out;
}

std::string trim_unicode(std::string_view text) {
  const auto cps = code_points(text);
  size_t first = 0;
  while (first < cps.size() && is_white_space(cps[first].value)) ++first;
  size_t last = cps.size();
  while (last > first && is_white_space(cps[last - 1].value)) --last;
  // Without this, an all-blank text would index past the end of cps.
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
