// Messages of the page's bridge, as any frame could post them: only the app's
// own calls are taken, nothing throws, unreadable arguments get a refusal,
// and what the page's JSON writer keeps of a lone surrogate is read as the
// replacement character.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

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
      "tok-123\nc1",                    // no line after the call id
  };
  for (const auto& m : dropped) EXPECT_FALSE(morvane::read_bridge_message(m, kToken).has_value()) << m;
  EXPECT_FALSE(morvane::read_bridge_message(message("c1", "\"x\"", "{}"), "").has_value()) << "no token set";
}

TEST(Bridge, TheCallsOfOneMessage) {
  using V = std::vector<std::string_view>;
  const std::string two = message("c1", "\"x\"", "{}") + '\0' + message("c2", "\"y\"", "[]");
  EXPECT_EQ(morvane::bridge_batch(two), (V{message("c1", "\"x\"", "{}"), message("c2", "\"y\"", "[]")}));
  EXPECT_EQ(morvane::bridge_batch("a"), V{"a"});
  EXPECT_EQ(morvane::bridge_batch(std::string("\0a\0", 3)), (V{"", "a", ""}));
  EXPECT_EQ(morvane::bridge_batch(""), V{""});
}

// A call whose id can be read gets one answer: a refusal when its name cannot
// be read, and a lone surrogate in its name is read as U+FFFD (as in the
// arguments), so the call is refused as an unknown command, not dropped.
TEST(Bridge, EveryCallWithAnIdIsAnswered) {
  struct Case {
    const char* what;
    std::string message;
    std::string name;   // when the name is read
    std::string error;  // the refusal
  };
  const std::string unreadable = morvane::kBridgeNameUnreadable;
  const Case cases[] = {
      {"the name is not JSON", "tok-123\nc1\nx\n{}", "", unreadable},
      {"nor a text", "tok-123\nc1\n5\n{}", "", unreadable},
      {"an empty name line", "tok-123\nc1\n\n{}", "", unreadable},
      {"a NUL in the name line", std::string("tok-123\nc1\n\"x\"") + '\0' + "\n{}", "", unreadable},
      {"a lone high half", message("c1", R"("a\ud800")", "{}"), "a\xEF\xBF\xBD", ""},
      {"a lone low half", message("c1", R"("\udc00")", "{}"), "\xEF\xBF\xBD", ""},
      {"no arguments line", "tok-123\nc1\n\"x\"", "x",
       "invalid args for command `x`: geçerli bir JSON değil (boş)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto call = morvane::read_bridge_message(c.message, kToken);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->id, "c1");
    EXPECT_EQ(call->name, c.name);
    if (c.error.empty()) {
      EXPECT_TRUE(call->args.ok()) << call->args.error();
    } else {
      ASSERT_FALSE(call->args.ok());
      EXPECT_EQ(call->args.error(), c.error);
    }
  }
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
      {"a NUL after the value", std::string("{}") + '\0' + "{\"yol\":1}",
       "invalid args for command `x`: geçerli bir JSON değil (3. baytta hata)"},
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

// The argument bytes of the calls in flight stay within the bound; memory is
// given back once none is left after a large amount, not after every call.
TEST(Bridge, ArgumentBytesInFlightAreBounded) {
  int given_back = 0;
  morvane::BridgeLoad load(10, 8, [&given_back] { ++given_back; });
  auto a = load.hold(6);
  auto b = load.hold(4);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(load.in_flight(), 10u);
  EXPECT_FALSE(load.hold(1)) << "past the bound";
  auto b_copy = b;
  b.reset();
  EXPECT_FALSE(load.hold(1)) << "a copy of the handle still holds";
  b_copy.reset();
  EXPECT_FALSE(load.hold(5));
  auto d = load.hold(4);
  ASSERT_TRUE(d);
  EXPECT_EQ(given_back, 0);
  a.reset();
  d.reset();
  EXPECT_EQ(load.in_flight(), 0u);
  EXPECT_EQ(given_back, 1) << "given back once nothing is in flight";

  // Small calls going by do not give back each time; their sum does.
  for (int i = 0; i < 2; ++i) load.hold(3).reset();
  EXPECT_EQ(given_back, 1);
  load.hold(3).reset();
  EXPECT_EQ(given_back, 2);

  // One message larger than the bound fits alone, never beside another.
  auto alone = load.hold(20);
  EXPECT_TRUE(alone);
  EXPECT_FALSE(load.hold(1));
  alone.reset();
  auto first = load.hold(1);
  EXPECT_FALSE(load.hold(20));
}

TEST(Bridge, TheBoundHoldsAcrossThreads) {
  constexpr size_t kBound = 10;
  morvane::BridgeLoad load(kBound, 1, [] {});
  std::atomic<size_t> most{0};
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        auto h = load.hold(3);
        if (!h) continue;
        ++taken;
        size_t now = load.in_flight();
        size_t seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_LE(most.load(), kBound);
  EXPECT_GT(taken.load(), 0);
  EXPECT_EQ(load.in_flight(), 0u);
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
