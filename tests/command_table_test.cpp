// The typed command table: argument readers built from handler parameters,
// record arguments, the calling window, the state a handler works with, and
// the exception barrier.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/dispatcher.hpp"
#include "reply_text.hpp"

using morvane::CommandContext;
using morvane::Reply;
using nlohmann::json;
using test_support::text_of;

namespace {

// Exercises the typed command table with small handlers whose replies show exactly what they were
// given. The first test sends requests through command_dispatcher and checks the single reply,
// covering argument reading, the calling window and handlers that throw. The second runs a found
// command directly with a context of its own, to check that a handler's state comes from the
// context and not from the page's arguments. This record supplies its own reader, from_argument,
// which either builds the value or returns the refusal that ends up in the reply.
struct Pair {
  std::string a;
  long long b = 0;
  static morvane::Result<Pair> from_argument(const json& v) {
    // The order of the tests matters: operator[] on a const json must not be used with a missing
    // key, so contains comes first each time. For {"a":"x"} the check stops at the missing b, and
    // the refusal calls the value a map.
    if (!v.is_object() || !v.contains("a") || !v["a"].is_string() || !v.contains("b") || !v["b"].is_number_integer())
      return morvane::fail(morvane::describe_type_mismatch(v, "struct Pair"));
    return Pair{v["a"].get<std::string>(), v["b"].get<long long>()};
  }
};

// ordered_json keeps insertion order, so text precedes maybe in the expected replies; a plain json
// object would sort its keys. An absent optional is written as null.
Reply echo(std::string text, std::optional<std::string> maybe) {
  return nlohmann::ordered_json{{"text", text}, {"maybe", maybe ? json(*maybe) : json(nullptr)}};
}
Reply record(Pair p) { return nlohmann::ordered_json{{"a", p.a}, {"b", p.b}}; }
Reply window(const CommandContext& ctx, std::string text) { return nlohmann::ordered_json(ctx.window_label + ":" + text); }
// Takes the argument unread and answers with its number of members, so {"k":1,"l":2} gives 2.
Reply raw(const json& payload) { return nlohmann::ordered_json(payload.size()); }
Reply throws(std::string) { throw std::runtime_error("boom"); }
// An int is not a std::exception and has no what(), so the barrier needs a catch-all and a general
// text for it.
Reply throws_other() { throw 42; }

const std::vector<morvane::CommandSpec>& table() {
  using morvane::Async;
  using morvane::command;
  using morvane::Sync;
  // Keys are listed in the order of the handler's parameters. A CommandContext parameter gets no
  // key, which is why window lists only text. New entries must not go before echo, since a test
  // reads its keys at index 0.
  static const std::vector<morvane::CommandSpec> t{
      command<&echo>("echo", Sync, {"text", "maybe"}),
      command<&record>("record", Async, {"p"}),
      command<&window>("window", Sync, {"text"}),
      command<&raw>("raw", Sync, {"payload"}),
      command<&throws>("throws", Async, {"x"}),
      command<&throws_other>("throws_other", Sync),
  };
  return t;
}

TEST(CommandTable, ArgumentsComeFromTheHandlersParameters) {
  EXPECT_EQ(table()[0].keys, (std::vector<std::string_view>{"text", "maybe"}));
  struct Case {
    const char* what;
    std::string name;
    json args;
    std::string reply;  // compact JSON of a success, or the error text
  };
  // In the first-refusal case both arguments are bad, text missing and maybe a number; only text,
  // the earlier parameter, is reported.
  const Case cases[] = {
      {"text and absent optional", "echo", {{"text", "a"}}, R"({"text":"a","maybe":null})"},
      {"null optional is absent", "echo", {{"text", "a"}, {"maybe", nullptr}}, R"({"text":"a","maybe":null})"},
      {"optional given", "echo", {{"text", "a"}, {"maybe", "b"}}, R"({"text":"a","maybe":"b"})"},
      {"first refusal wins", "echo", {{"maybe", 1}},
       "invalid args `text` for command `echo`: command echo missing required key text"},
      {"ill-typed optional", "echo", {{"text", "a"}, {"maybe", 1}},
       "invalid args `maybe` for command `echo`: invalid type: integer `1`, expected a string"},
      {"record read by its own rule", "record", {{"p", {{"a", "x"}, {"b", 2}}}}, R"({"a":"x","b":2})"},
      {"record refused with the reader's detail", "record", {{"p", {{"a", "x"}}}},
       "invalid args `p` for command `record`: invalid type: map, expected struct Pair"},
      {"record missing", "record", json::object(), "invalid args `p` for command `record`: command record missing required key p"},
      {"calling window", "window", {{"text", "t"}}, R"("main:t")"},
      {"raw record must be an object", "raw", {{"payload", json::array()}},
       "invalid args `payload` for command `raw`: invalid type: sequence, expected a map"},
      {"raw record", "raw", {{"payload", {{"k", 1}, {"l", 2}}}}, "2"},
      {"a throwing handler fails only its call", "throws", {{"x", "y"}}, "throws komutu başarısız oldu: boom"},
      {"whatever it throws", "throws_other", json::object(), "throws_other komutu başarısız oldu: bilinmeyen hata"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int replies = 0;
    std::string got;
    // Counts the replies as well as keeping the text, so that a handler's failure answered twice
    // would not pass unnoticed.
    morvane::CommandRequest req{c.name, c.args, {}, [&](const Reply& r) {
                                  ++replies;
                                  got = text_of(r);
                                }};
    // The runner passed here executes a task at once on this thread. The Async commands, record
    // and throws, have therefore replied before the checks below read the count and the text.
    ASSERT_TRUE(morvane::command_dispatcher(table(), std::move(req), [](std::function<void()> task) { task(); }));
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(got, c.reply);
  }
}

// State a handler names by its type; the context carries it.
struct Greeting {
  std::string word;
};
Reply greet(const Greeting& g, std::string name) { return nlohmann::ordered_json(g.word + " " + name); }
// Takes both the context and the state, neither of which comes from the page, so its table entry
// has no keys.
Reply greet_window(const CommandContext& ctx, const Greeting& g) {
  return nlohmann::ordered_json(ctx.window_label + ": " + g.word);
}

TEST(CommandTable, StateComesFromTheContext) {
  using morvane::command;
  using morvane::Sync;
  static const std::vector<morvane::CommandSpec> t{
      command<&greet>("greet", Sync, {"name"}),
      command<&greet_window>("greet_window", Sync),
  };
  EXPECT_EQ(t[0].keys, (std::vector<std::string_view>{"name"})) << "the state is no argument";
  auto with = std::make_shared<morvane::CommandState>();
  // The extra string shares its type with greet's name parameter. It must neither be picked as the
  // greeting nor stand in for a missing name, which still has to be refused.
  with->add(Greeting{"merhaba"}).add(std::string("not the greeting"));
  // A state object that holds no Greeting, as distinct from the null pointer in the last case;
  // both must end in the same refusal rather than a crash.
  const auto without = std::make_shared<morvane::CommandState>();
  struct Case {
    const char* what;
    std::string name;
    json args;
    std::shared_ptr<const morvane::CommandState> state;
    std::string reply;
  };
  const Case cases[] = {
      {"state and argument", "greet", {{"name", "ali"}}, with, R"("merhaba ali")"},
      {"context and state", "greet_window", json::object(), with, R"("main: merhaba")"},
      {"arguments are read first", "greet", json::object(), with,
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {"no state of that type", "greet", {{"name", "ali"}}, without,
       "greet komutu başarısız oldu: program bu komut için durum hazırlamamış"},
      {"no state at all", "greet_window", json::object(), nullptr,
       "greet_window komutu başarısız oldu: program bu komut için durum hazırlamamış"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandContext ctx;
    // Only the state is set; the "main" in the expected replies is the context's default window
    // label.
    ctx.state = c.state;
    // Calls run without the dispatcher, so the refusal for missing state is already produced at
    // this level. The result of find_command is dereferenced unchecked, so every case must name a
    // command in t.
    EXPECT_EQ(text_of(morvane::find_command(t, c.name)->run(c.args, ctx)), c.reply);
  }
}

}  // namespace
