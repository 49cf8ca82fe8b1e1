// Messages of the page's bridge, as any frame could post them: only the app's
// own calls are taken, nothing throws, and unreadable arguments get a refusal.
#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <string>

#include "shell/bridge.hpp"

namespace {

constexpr const char* kToken = "tok-123";

struct Js {
  JSCContext* ctx = jsc_context_new();
  ~Js() { g_object_unref(ctx); }
  // Evaluates `script` and reads its value as a bridge message.
  std::optional<morvane::BridgeCall> post(const std::string& script) {
    g_autoptr(JSCValue) v = jsc_context_evaluate(ctx, script.c_str(), -1);
    auto call = morvane::read_bridge_message(v, kToken);
    jsc_context_clear_exception(ctx);
    return call;
  }
};

TEST(Bridge, MalformedMessagesAreDropped) {
  Js js;
  const char* dropped[] = {
      "({t: 1, cmd: 'x'})",        "({t: null, cmd: 'x'})",  "({t: {}, cmd: 'x'})", "({cmd: 'x'})",
      "({t: 'wrong', cmd: 'x'})",  "({t: 'tok-123'})",       "({t: 'tok-123', cmd: 5})",
      "1",                         "'tok-123'",              "null",                "[1, 2]",
  };
  for (const char* m : dropped) EXPECT_FALSE(js.post(m).has_value()) << m;
}

TEST(Bridge, CallsAndRefusalsOfTheirArguments) {
  Js js;
  auto ok = js.post("({t: 'tok-123', cmd: 'get_user_info', a: JSON.stringify({username: 'ş', n: [1, null]})})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->name, "get_user_info");
  ASSERT_TRUE(ok->args.ok());
  EXPECT_EQ(ok->args->dump(), R"({"n":[1,null],"username":"ş"})");

  auto none = js.post("({t: 'tok-123', cmd: 'x'})");
  ASSERT_TRUE(none && none->args.ok());
  EXPECT_EQ(none->args->dump(), "{}");

  struct Case {
    const char* what;
    std::string script;
    std::string starts;
  };
  const Case refused[] = {
      {"lone surrogate", "({t: 'tok-123', cmd: 'morvane_istek', a: JSON.stringify({yol: '\\ud800'})})",
       "invalid args for command `morvane_istek`: [json.exception.parse_error.101]"},
      {"50,000 deep", "({t: 'tok-123', cmd: 'morvane_istek', a: '{\"yol\":' + '['.repeat(50000) + ']'.repeat(50000) + '}'})",
       "invalid args for command `morvane_istek`: iç içe yapı 512 düzeyi aşıyor"},
      {"not a text", "({t: 'tok-123', cmd: 'x', a: {yol: '/'}})",
       "invalid args for command `x`: argümanlar bir JSON metni değil"},
      {"not JSON", "({t: 'tok-123', cmd: 'x', a: '{'})", "invalid args for command `x`: [json.exception.parse_error"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    auto call = js.post(c.script);
    ASSERT_TRUE(call.has_value()) << "the app's own call is answered";
    ASSERT_FALSE(call->args.ok());
    EXPECT_EQ(call->args.error().rfind(c.starts, 0), 0u) << call->args.error();
  }
}

}  // namespace
