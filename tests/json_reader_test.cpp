// JSON from outside: read without exceptions, refused beyond the depth limit,
// and refused in the program's own words.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "lib/json_reader.hpp"
#include "test_time.hpp"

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
      {"a NUL after the value", std::string("{}\0{}", 5), false, "geçerli bir JSON değil (3. baytta hata)"},
      {"a NUL in a text", std::string("[\"a\0\"]", 6), false, "geçerli bir JSON değil (4. baytta hata)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = morvane::read_json(c.text);
    ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? r->dump().substr(0, 40) : r.error());
    const auto ordered = morvane::read_json_ordered(c.text);
    ASSERT_EQ(ordered.ok(), c.ok) << (ordered.ok() ? ordered->dump().substr(0, 40) : ordered.error());
    if (!c.ok) {
      EXPECT_EQ(r.error(), c.error);
      EXPECT_EQ(ordered.error(), c.error);
    }
  }
  // A value within the limit is the value.
  EXPECT_EQ(morvane::read_json(R"({"b":[1,{"c":null}],"a":"ş"})")->dump(), R"({"a":"ş","b":[1,{"c":null}]})");
}

// The ordered reader keeps the text's order at every depth; a repeated name
// keeps its first place and takes its last value, as the page's JSON.parse
// reads the same text.
TEST(JsonReader, OrderedKeepsTheTextsOrder) {
  struct Case {
    std::string text;
    std::string dump;
  };
  const Case cases[] = {
      {R"({"z":1,"b":[{"y":null,"x":[{},[]]},2.5],"a":{"d":"ş","c":true}})",
       R"({"z":1,"b":[{"y":null,"x":[{},[]]},2.5],"a":{"d":"ş","c":true}})"},
      {R"({"b":1,"a":2,"b":{"k":3},"c":4})", R"({"b":{"k":3},"a":2,"c":4})"},
      {R"([{"b":[1],"a":0},{"b":2,"b":[{"y":1,"x":2}]}])", R"([{"b":[1],"a":0},{"b":[{"y":1,"x":2}]}])"},
      {R"("only a text")", R"("only a text")"},
      {"-0.5", "-0.5"},
      {"18446744073709551615", "18446744073709551615"},
      {"[]", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = morvane::read_json_ordered(c.text);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->dump(), c.dump);
  }
}

// An answer may be one object of hundreds of thousands of members (a few
// megabytes, well within an answer's limit). Read member by member against
// the ones before it, such an answer would hold a worker for minutes; read in
// one pass it takes a fraction of a second. The bound is that fault's, not a
// measure of speed.
TEST(JsonReader, OrderedReadsAnObjectOfManyMembersInOnePass) {
  constexpr int kMembers = 500'000;
  auto text = std::make_shared<std::string>("{");
  for (int i = kMembers; i > 0; --i) *text += (i == kMembers ? "\"" : ",\"") + std::to_string(i) + "\":0";
  *text += "}";
  auto done = std::make_shared<std::promise<morvane::Result<nlohmann::ordered_json>>>();
  auto read = done->get_future();
  // Detached, so that a reader that takes minutes fails the test at the bound.
  std::thread([text, done] { done->set_value(morvane::read_json_ordered(*text)); }).detach();
  ASSERT_EQ(read.wait_for(morvane::test::scaled(std::chrono::seconds(30))), std::future_status::ready)
      << "an object of " << kMembers << " members is still being read";
  const auto r = read.get();
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), static_cast<size_t>(kMembers));
  EXPECT_EQ(r->begin().key(), std::to_string(kMembers)) << "the text's order, not the names' order";
  EXPECT_EQ((--r->end()).key(), "1");
}

}  // namespace
