// The local AI server client: the records as the page sends them, the exact
// request bodies, the refusal texts that name the records, and every failure
// of the call and of the status check.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "commands/ai_address.hpp"
#include "commands/ai_ollama.hpp"
#include "app/command_table.hpp"
#include "local_server.hpp"

namespace ai = morvane::ai;
using nlohmann::json;
using test_support::answer;
using test_support::answered_ms;
using test_support::LocalServer;
using test_support::partly_stalled_ms;
using test_support::stalled_ms;

namespace {

// The parameters take the call bound first, while OllamaEnv is filled with the status bound first,
// so the two swap places in the braces. A test of the status check has to pass its bound as the
// third argument.
ai::OllamaEnv env_for(const LocalServer& server, long call_timeout_ms = answered_ms(),
                      long status_timeout_ms = answered_ms()) {
  // The status address uses the server's origin and the API address uses "localhost" with the same
  // port. Both reach one server, and the Host header of a recorded request then tells which of the
  // two addresses was used.
  return ai::OllamaEnv{server.origin() + "/", "http://localhost:" + std::to_string(server.port()), status_timeout_ms,
                       call_timeout_ms};
}

// Nothing listens at the address: refused at once, whatever the bounds.
ai::OllamaEnv env_for_closed_port(int port) {
  return ai::OllamaEnv{"http://127.0.0.1:" + std::to_string(port) + "/", "http://localhost:" + std::to_string(port),
                       answered_ms(), answered_ms()};
}

// The shell's reading of a command's arguments, as the table does it (the
// body does not run): the refusal text, or "" when the call would run.
std::string refusal(const std::string& name, const json& args) {
  // A null spec becomes a text that equals none of the expected refusals, so a command dropped
  // from the table fails the comparison instead of crashing the test.
  const morvane::CommandSpec* spec = morvane::find_command(name);
  if (!spec) return "no such command";
  auto bound = spec->read(args);
  return bound ? "" : bound.error();
}

template <class T>
std::string text_of(const morvane::Result<T>& r) {
  return r ? r->dump() : r.error();
}

}  // namespace

// Each payload passes through from_argument and then through the real call, and the body the
// server received is compared as text. Key order therefore counts: the record's own fields come in
// a fixed order whatever order the page used, while the forwarded options come out sorted, since
// nlohmann's json keeps object keys sorted. So temperature, top_p, num_predict is sent as
// num_predict, temperature, top_p.
TEST(AiOllama, RequestBodiesAreByteExact) {
  struct Case {
    const char* what;
    const char* command;
    json payload;
    const char* path;
    const char* body;
  };
  const Case cases[] = {
      {"chat without options: options null; unknown keys dropped", "call_ollama",
       json::parse(R"({"stream":false,"extra":1,"messages":[{"content":"Selam \"dünya\"\n","role":"user","x":2}],"model":"llama3"})"),
       "/api/chat", R"({"model":"llama3","messages":[{"role":"user","content":"Selam \"dünya\"\n"}],"stream":false,"options":null})"},
      {"chat with options forwarded as they came, empty message list", "call_ollama",
       json::parse(R"({"model":"m","messages":[],"stream":true,"options":{"temperature":0.4,"top_p":0.9,"num_predict":900}})"),
       "/api/chat", R"({"model":"m","messages":[],"stream":true,"options":{"num_predict":900,"temperature":0.4,"top_p":0.9}})"},
      {"generate: absent format and null options", "call_ollama_generate",
       json::parse(R"({"prompt":"ozetle","model":"llama3","stream":false,"options":null})"), "/api/generate",
       R"({"model":"llama3","prompt":"ozetle","stream":false,"format":null,"options":null})"},
      {"generate with format", "call_ollama_generate",
       json::parse(R"({"prompt":"p","model":"m","stream":false,"format":"json","options":{"a":[1,2]}})"), "/api/generate",
       R"({"model":"m","prompt":"p","stream":false,"format":"json","options":{"a":[1,2]}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LocalServer server(answer(200, R"({"done":true})", "application/json; charset=utf-8"));
    const auto env = env_for(server);
    // Both branches assign this, and the starting failure gives the reply a defined state before
    // either has run.
    morvane::Reply got = morvane::fail("not run");
    // The field is a C string, so it is wrapped in std::string to compare the text and not the
    // pointers.
    if (std::string(c.command) == "call_ollama") {
      auto rec = ai::OllamaRequest::from_argument(c.payload);
      ASSERT_TRUE(rec) << rec.error();
      got = ai::call_ollama(env, *rec);
    } else {
      auto rec = ai::OllamaGenerateRequest::from_argument(c.payload);
      ASSERT_TRUE(rec) << rec.error();
      got = ai::call_ollama_generate(env, *rec);
    }
    ASSERT_TRUE(got) << got.error();
    // The literal turns into a JSON string for this comparison. A reply parsed into an object with
    // a "done" key would not be equal to it, even though the text is valid JSON.
    EXPECT_EQ(*got, R"({"done":true})") << "the body comes back as one text";
    const auto seen = server.seen();
    // Stops the test unless exactly one request came, which also guards the seen[0] reads below.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, c.path);
    EXPECT_EQ(seen[0].content_type, "application/json");
    // The "localhost" name shows that the call went through api_base and not through the status
    // address.
    EXPECT_EQ(seen[0].headers.find("Host")->second, "localhost:" + std::to_string(server.port()));
    EXPECT_EQ(seen[0].body, c.body);
  }
}

// No server is started here: the arguments only go through the command table's reading step, so
// each refusal comes before any request could be made.
TEST(AiOllama, RefusalsNameTheRecordAndSendNothing) {
  struct Case {
    const char* command;
    json args;
    std::string error;
  };
  const std::string chat = "invalid args `payload` for command `call_ollama`: ";
  const std::string gen = "invalid args `payload` for command `call_ollama_generate`: ";
  // In nlohmann's brace syntax a list of pairs that each start with a string becomes an object,
  // and other lists become arrays. So {"hi"} is the array ["hi"], and {{{"role", "user"}}} is an
  // array holding one object. An extra or missing pair of braces changes which refusal a case
  // reaches.
  const Case cases[] = {
      {"call_ollama", {{"payload", "x"}}, chat + "invalid type: string \"x\", expected struct OllamaRequest"},
      {"call_ollama", {{"payload", json::array()}}, chat + "invalid type: sequence, expected struct OllamaRequest"},
      {"call_ollama", {{"payload", {{"model", "m"}, {"messages", json::array()}}}}, chat + "missing field `stream`"},
      {"call_ollama", {{"payload", {{"model", "m"}, {"messages", {"hi"}}, {"stream", false}}}},
       chat + "invalid type: string \"hi\", expected struct OllamaMessage"},
      {"call_ollama", {{"payload", {{"model", "m"}, {"messages", {{{"role", "user"}}}}, {"stream", false}}}},
       chat + "missing field `content`"},
      {"call_ollama", {{"payload", {{"model", "m"}, {"messages", json::array()}, {"stream", "false"}}}},
       chat + "invalid type: string \"false\", expected a boolean"},
      {"call_ollama", {{"payload", {{"model", 3}, {"messages", json::array()}, {"stream", false}}}},
       chat + "invalid type: integer `3`, expected a string"},
      {"call_ollama", {{"payload", nullptr}}, chat + "invalid type: null, expected struct OllamaRequest"},
      {"call_ollama", json::object(), "invalid args `payload` for command `call_ollama`: command call_ollama missing required key payload"},
      {"call_ollama_generate", {{"payload", {{"model", "m"}, {"prompt", "p"}, {"stream", false}, {"format", 1}}}},
       gen + "invalid type: integer `1`, expected a string"},
      {"call_ollama_generate", {{"payload", {{"model", "m"}, {"stream", false}}}}, gen + "missing field `prompt`"},
      {"call_ollama_generate", {{"payload", 5}}, gen + "invalid type: integer `5`, expected struct OllamaGenerateRequest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(refusal(c.command, c.args), c.error);
  }
}

// Every case sends the same small chat request to a server of its own, and only the handler and
// the time bound differ. Answers with an error status must give the exact text with code and
// reason, and the server's own error body does not show up in it.
TEST(AiOllama, CallFailures) {
  using Handler = LocalServer::StallingHandler;
  struct Case {
    const char* what;
    Handler handler;
    std::string error_prefix;  // the whole text when `whole`
    bool whole;
    // The long default suits handlers that answer at once. The two stalling cases set a shorter
    // bound, so that the client gives up before the server does.
    long timeout_ms = answered_ms();
  };
  const Case cases[] = {
      {"unknown model", answer(404, R"({"error":"model \"x\" not found, try pulling it first"})"),
       "Ollama HTTP hatası: 404 Not Found", true},
      {"server error", answer(500, R"({"error":"boom"})"), "Ollama HTTP hatası: 500 Internal Server Error", true},
      {"a status without a reason phrase", answer(599, ""), "Ollama HTTP hatası: 599 <unknown status code>", true},
      {"no answer head in time",
       [](const httplib::Request&, httplib::Response& res, LocalServer& s) {
         // Holding the handler here, before any content is set, keeps even the status line from
         // being sent, so the failure counts as a connection error.
         s.stalled();
         res.set_content("{}", "application/json");
       },
       "Ollama bağlantı hatası: ", false, stalled_ms()},
      {"the body stalls after the head: the client's own text",
       [](const httplib::Request&, httplib::Response& res, LocalServer& s) {
         // The provider is called again after each write, with offset as the number of bytes
         // written so far. The first call sends the five bytes of {"a": and the next one, at
         // offset 5, stalls. The client has the head and part of the body by then, so its timeout
         // falls in the body read, and the expected text lacks the connection prefix.
         res.set_chunked_content_provider("application/json", [&s](size_t offset, httplib::DataSink& sink) {
           if (offset == 0) {
             sink.write("{\"a\":", 5);
             return true;
           }
           s.stalled();
           sink.done();
           return true;
         });
       },
       "Operation timed out", false, partly_stalled_ms()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LocalServer server(c.handler);
    auto rec = ai::OllamaRequest::from_argument(json::parse(R"({"model":"x","messages":[],"stream":false})"));
    ASSERT_TRUE(rec);
    const auto got = ai::call_ollama(env_for(server, c.timeout_ms), *rec);
    ASSERT_FALSE(got);
    // Only the status errors have a text that is fixed to the end. The other texts continue with
    // details from the HTTP client, so just their start is compared.
    if (c.whole)
      EXPECT_EQ(got.error(), c.error_prefix);
    else
      EXPECT_TRUE(got.error().starts_with(c.error_prefix)) << got.error();
  }
  // Nothing listening: a connection error with the prefix.
  int closed_port;
  {
    // The server lives only inside these braces. Its port number is kept after it is gone, which
    // gives a well-formed address where nothing listens any more.
    LocalServer gone(answer(200, ""));
    closed_port = gone.port();
  }
  auto rec = ai::OllamaGenerateRequest::from_argument(json::parse(R"({"model":"x","prompt":"p","stream":false})"));
  // Uses the generate command, so that the connection prefix is checked for both commands and not
  // only for the chat call above.
  const auto got = ai::call_ollama_generate(env_for_closed_port(closed_port), *rec);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("Ollama bağlantı hatası: ")) << got.error();
}

TEST(AiOllama, AnswerIsDecodedByItsCharset) {
  struct Case {
    std::string type, body, text;
  };
  // Without a charset, or with an unknown one, the bytes are read as UTF-8, so C3 A7 gives "ç". In
  // ISO-8859-9 the bytes E7 FD F0 give "çığ", and a quoted charset name works too. A byte that is
  // invalid in UTF-8, here FF, becomes U+FFFD, which is EF BF BD. The literals are split before
  // "b" because a hex escape would otherwise take that letter as another digit.
  const Case cases[] = {
      {"application/json", "{\"t\":\"çay\"}", "{\"t\":\"çay\"}"},
      {"text/plain; charset=ISO-8859-9", "\xE7\xFD\xF0", "çığ"},
      {"text/plain; charset=\"windows-1254\"", "\xDE", "Ş"},
      {"text/plain; charset=utf-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"text/plain; charset=no-such-charset", "\xC3\xA7", "ç"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    LocalServer server(answer(200, c.body, c.type));
    auto rec = ai::OllamaRequest::from_argument(json::parse(R"({"model":"x","messages":[],"stream":false})"));
    const auto got = ai::call_ollama(env_for(server), *rec);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->get<std::string>(), c.text);
  }
}

// A server that is down, failing or too slow is an ordinary answer here: the result itself
// succeeds and holds false. That is why got and *got are checked separately.
TEST(AiOllama, StatusCheckAnswersTrueOnlyFor2xx) {
  struct Case {
    const char* what;
    LocalServer::StallingHandler handler;
    bool up;
    long timeout_ms = answered_ms();
  };
  const Case cases[] = {
      {"running", answer(200, "Ollama is running", "text/plain; charset=utf-8"), true},
      {"404", answer(404, "not found", "text/plain"), false},
      {"500", answer(500, "", "text/plain"), false},
      {"stalled past the bound",
       [](const httplib::Request&, httplib::Response& res, LocalServer& s) {
         s.stalled();
         res.set_content("Ollama is running", "text/plain");
       },
       false, stalled_ms()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LocalServer server(c.handler);
    const auto start = std::chrono::steady_clock::now();
    // The case's bound goes in as the status bound, and the call bound keeps its long default, so
    // a check that used the wrong one would overrun the time limit below.
    const auto got = ai::check_ollama_status(env_for(server, answered_ms(), c.timeout_ms));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.up);
    // The request's own bound, not a performance figure: without it this call
    // would wait as long as the server stalls.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(c.timeout_ms) + morvane::test::scaled(std::chrono::seconds(5)));
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/");
    EXPECT_EQ(seen[0].headers.find("Host")->second, "127.0.0.1:" + std::to_string(server.port()));
  }
  int closed_port;
  {
    LocalServer gone(answer(200, ""));
    closed_port = gone.port();
  }
  // A refused connection also gives a successful result holding false, unlike the call commands,
  // which turn it into an error text.
  const auto got = ai::check_ollama_status(env_for_closed_port(closed_port));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, false);
}

// The port is read from the status address and then expected in api_base, so the two defaults must
// agree without the test fixing a number. A status address without a port counts as port 80, and
// api_base must then spell out ":80".
TEST(AiOllama, DefaultAddressesComeFromTheSetting) {
  const auto env = ai::default_ollama_env();
  auto url = ai::parse_url(env.status_url);
  ASSERT_TRUE(url);
  EXPECT_EQ(*url->host, "127.0.0.1");
  EXPECT_EQ(env.api_base, "http://localhost:" + std::to_string(url->port.value_or(80)));
  EXPECT_EQ(env.status_timeout_ms, 2000);
  EXPECT_EQ(env.call_timeout_ms, 120000);
}
