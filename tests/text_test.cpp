// The one UTF-8 walk every text rule of the back end goes through: lossy
// decoding of outside bytes, and trimming Unicode white space.
#include <gtest/gtest.h>

#include <string>

#include "lib/text.hpp"

namespace {

const std::string R = "\xEF\xBF\xBD";

TEST(Text, Utf8LossyReplacesEachBrokenSequenceOnce) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"ascii", "ascii"},
      {"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"},  // ü € 😀 kept
      {"a\xFF" "b", "a" + R + "b"},
      {"\xE2\x82", R},                   // a cut three-byte character at the end
      {"\xE2\x82" "A", R + "A"},          // cut, then ASCII
      {"\xC0\xAF", R + R},                // overlong form
      {"\xED\xA0\x80", R + R + R},        // a surrogate half
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\x80\x80", R + R},
      {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL is a character like any other
  };
  for (const auto& c : cases) EXPECT_EQ(morvane::utf8_lossy(c.in), c.out);
}

TEST(Text, TrimTakesOnlyWellFormedWhiteSpace) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  const Case cases[] = {
      {"ASCII and Unicode blanks", " \t\xC2\xA0\xE3\x80\x80" "a b\xE2\x80\xA8\n", "a b"},
      {"only blanks", "\xC2\x85\xE2\x80\x83 ", ""},
      {"ill-formed bytes are not blank", "\xFF a \xE2\x82", "\xFF a \xE2\x82"},
      // U+0020 and U+00A0 in overlong three-byte forms: not white space, not trimmed.
      {"overlong blanks", "\xE0\x80\xA0" "a" "\xE0\x82\xA0", "\xE0\x80\xA0" "a" "\xE0\x82\xA0"},
      {"surrogate half", "\xED\xA0\x80 ", "\xED\xA0\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(morvane::trim_unicode(c.in), c.out);
  }
}

}  // namespace
