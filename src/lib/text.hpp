#pragma once
// Small text rules used in more than one place, written once.
#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

// One step of a walk through UTF-8 text: the code point that begins at a
// byte and how many bytes it takes. Well-formed means Unicode's table of
// well-formed sequences (no overlong form, surrogate or code point above
// U+10FFFF). An ill-formed sequence is one step of the length of its longest
// well-formed beginning, at least one byte, with `valid` false: the walk goes
// on at the byte that broke it.
struct Utf8Step {
  char32_t value = 0;  // 0 when not valid
  std::size_t length = 1;
  bool valid = false;
};
// `at` must be inside `text`.
Utf8Step utf8_step(std::string_view text, std::size_t at);

// Decodes bytes as UTF-8, each ill-formed step becoming one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Removes white space (Unicode White_Space) from both ends of a UTF-8 text;
// a byte that is not well-formed UTF-8 counts as a character that is not blank.
std::string trim_unicode(std::string_view text);
// Nothing but Unicode white space (or nothing at all).
bool is_blank(std::string_view text);

// A-Z to a-z; every other byte is kept.
std::string ascii_lower(std::string_view text);
// Whether `text` begins with `prefix`, letters compared without case (ASCII
// only; every other byte must be equal).
bool starts_with_ascii_icase(std::string_view text, std::string_view prefix);

}  // namespace morvane
