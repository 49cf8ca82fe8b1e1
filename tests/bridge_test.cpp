// Messages of the page's bridge, as any frame could post them: only the app's
// own calls are taken, nothing throws, unreadable arguments get a refusal,
// and what the page's JSON writer keeps of a lone surrogate is read as the
// replacement character.
#include <gtest/gtest.h>

#include <string>

#include "shell/bridge.hpp"
#include "shell/page_bridge.hpp"

namespace {

constexpr const char* kToken = "tok-123";

std::string message(const std::string& id, const std::string& name_json, const std::string& args) {
  return std::string(kToken) + "\n" + id + "\n" + name_json + "\n" + args;
}

TEST(Bridge, MalformedMessagesAreDropped) {
  const std::string dropped[] = {
      "",
      "tok-123",
      "wrong\nc1\n\"x\"\n{}",
      "\nc1\n\"x\"\n{}",
      "tok-1234\nc1\n\"x\"\n{}",
      "tok-123\n\n\"x\"\n{}",           // no call id
      "tok-123\nc 1\n\"x\"\n{}",        // not a call id
      "tok-123\n" + std::string(65, 'a') + "\n\"x\"\n{}",
      "tok-123\nc1\nx\n{}",             // the name is not JSON
      "tok-123\nc1\n5\n{}",             // nor a text
      "tok-123\nc1\n\"x\"",             // no arguments line
  };
  for (const auto& m : dropped) EXPECT_FALSE(morvane::read_bridge_message(m, kToken).has_value()) << m;
  EXPECT_FALSE(morvane::read_bridge_message(message("c1", "\"x\"", "{}"), "").has_value()) << "no token set";
}

TEST(Bridge, CallsAndRefusalsOfTheirArguments) {
  auto ok = morvane::read_bridge_message(message("s.1", R"("get_user_info")", R"({"username":"ş","n":[1,null]})"), kToken);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->id, "s.1");
  EXPECT_EQ(ok->name, "get_user_info");
  ASSERT_TRUE(ok->args.ok());
  EXPECT_EQ(ok->args->dump(), R"({"n":[1,null],"username":"ş"})");

  auto named = morvane::read_bridge_message(message("s.2", R"("a\nb")", "{}"), kToken);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->name, "a\nb") << "a name with a line break stays one name";

  struct Case {
    const char* what;
    std::string args;
    std::string starts;
  };
  const Case refused[] = {
      {"50,000 deep", "{\"yol\":" + std::string(50000, '[') + std::string(50000, ']') + "}",
       "invalid args for command `x`: iç içe yapı 512 düzeyi aşıyor"},
      {"not JSON", "{", "invalid args for command `x`: geçerli bir JSON değil (metin yarıda bitiyor)"},
      {"over the limit", "{\"yol\":\"" + std::string(morvane::kMaxBridgeMessageBytes, 'a') + "\"}",
       "invalid args for command `x`: çağrı 4 MiB sınırını aşıyor"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    auto call = morvane::read_bridge_message(message("s.3", "\"x\"", c.args), kToken);
    ASSERT_TRUE(call.has_value()) << "the app's own call is answered";
    EXPECT_EQ(call->id, "s.3");
    ASSERT_FALSE(call->args.ok());
    EXPECT_EQ(call->args.error().rfind(c.starts, 0), 0u) << call->args.error();
  }
}

TEST(Bridge, LoneSurrogatesAreReadAsTheReplacementCharacter) {
  struct Case {
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {R"("a\ud800b")", "a\xEF\xBF\xBD" "b"},                  // a lone high half
      {R"("\udc00")", "\xEF\xBF\xBD"},                         // a lone low half
      {R"("\uDBFF\uDBFF\uDFFF")", "\xEF\xBF\xBD\xF4\x8F\xBF\xBF"},  // a lone half, then a pair
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},               // a pair stays the character
      {R"("\\ud800")", "\\ud800"},                             // an escaped backslash, then letters
      {R"("\\\ud800")", "\\\xEF\xBF\xBD"},
      {R"("\u00e7\ud800")", "\xC3\xA7\xEF\xBF\xBD"},
      {R"("\ud800)", nullptr},                                 // still not JSON: refused
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto call = morvane::read_bridge_message(message("s.4", "\"x\"", std::string("{\"t\":") + c.json + "}"), kToken);
    ASSERT_TRUE(call.has_value());
    if (!c.text) {
      EXPECT_FALSE(call->args.ok());
      continue;
    }
    ASSERT_TRUE(call->args.ok()) << call->args.error();
    EXPECT_EQ((*call->args)["t"].get<std::string>(), c.text);
  }
}

TEST(Bridge, TheAnswerTravelsAsTextToItsCall) {
  // The envelope is a JS string literal in the script, whatever it holds:
  // quotes, line breaks, U+2028, and bytes that are not UTF-8.
  const std::string env = std::string("{\"ok\":true,\"value\":\"\\\"a\\nb\xE2\x80\xA8\"}") + "\xFF";
  EXPECT_EQ(morvane::answer_script("s.9", env),
            "window.__MORVANE_ANSWER__&&window.__MORVANE_ANSWER__(\"s.9\","
            "\"{\\\"ok\\\":true,\\\"value\\\":\\\"\\\\\\\"a\\\\nb\xE2\x80\xA8\\\"}\xEF\xBF\xBD\");");
}

}  // namespace
