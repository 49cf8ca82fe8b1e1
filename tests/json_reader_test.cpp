// JSON from outside: read without exceptions, refused beyond the depth limit.
#include <gtest/gtest.h>

#include <string>

#include "lib/json_reader.hpp"

namespace {

std::string nested(size_t depth, const char* open = "[", const char* close = "]") {
  std::string out;
  for (size_t i = 0; i < depth; ++i) out += open;
  out += "1";
  for (size_t i = 0; i < depth; ++i) out += close;
  return out;
}

TEST(JsonReader, DepthLimitAndRefusalsInTheProgramsWords) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    std::string error;  // when not ok: exact text
  };
  const Case cases[] = {
      {"at the limit", nested(morvane::kMaxJsonDepth), true, ""},
      {"one deeper", nested(morvane::kMaxJsonDepth + 1), false, "iç içe yapı 512 düzeyi aşıyor"},
      {"100,000 deep arrays", nested(100'000), false, "iç içe yapı 512 düzeyi aşıyor"},
      {"100,000 deep objects", nested(100'000, "{\"a\":", "}"), false, "iç içe yapı 512 düzeyi aşıyor"},
      // The byte named is where the text went wrong, counted from 1.
      {"a page instead of JSON", "<html>", false, "geçerli bir JSON değil (1. baytta hata)"},
      {"lone surrogate", R"(["\ud800"])", false, "geçerli bir JSON değil (9. baytta hata)"},
      {"trailing text", "{} x", false, "geçerli bir JSON değil (4. baytta hata)"},
      {"a NUL between values", std::string("[1,\0]", 5), false, "geçerli bir JSON değil (4. baytta hata)"},
      {"not UTF-8", "[\"\xff\"]", false, "geçerli bir JSON değil (3. baytta hata)"},
      {"a number no double holds", "[1, 1e999]", false, "geçerli bir JSON değil (9. baytta çok büyük bir sayı)"},
      {"empty", "", false, "geçerli bir JSON değil (boş)"},
      {"only blanks", " \r\n\t", false, "geçerli bir JSON değil (boş)"},
      {"cut short", R"({"a": [1, 2)", false, "geçerli bir JSON değil (metin yarıda bitiyor)"},
      {"string never closed", R"(["abc)", false, "geçerli bir JSON değil (metin yarıda bitiyor)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = morvane::read_json(c.text);
    ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? r->dump().substr(0, 40) : r.error());
    if (!c.ok) {
      EXPECT_EQ(r.error(), c.error);
    }
  }
  // A value within the limit is the value.
  EXPECT_EQ(morvane::read_json(R"({"b":[1,{"c":null}],"a":"ş"})")->dump(), R"({"a":"ş","b":[1,{"c":null}]})");
}

}  // namespace
