#pragma once
// Small text rules used in more than one place, written once.
#include <string>
#include <string_view>

namespace morvane {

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
