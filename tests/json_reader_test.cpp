// JSON from outside: read without exceptions, refused beyond the depth limit,
// and refused in the program's own words.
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

TEST(JsonReader, DepthLimitAndRefusalsInTheProgramsOwnWords) {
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
      // In the program's own words, never the library's English text.
      {"not JSON", "<html>", false, "geçerli bir JSON değil (1. baytta)"},
      {"lone surrogate", R"(["\ud800"])", false, "geçerli bir JSON değil (9. baytta)"},
      {"empty", "", false, "geçerli bir JSON değil (1. baytta)"},
      {"trailing text", "{} x", false, "geçerli bir JSON değil (4. baytta)"},
      {"a NUL after the value", std::string("{}\0{}", 5), false, "geçerli bir JSON değil (3. baytta)"},
      {"a NUL in a text", std::string("[\"a\0\"]", 6), false, "geçerli bir JSON değil (4. baytta)"},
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
