// The API-address normaliser: one table, each row also checked against Node's
// own WHATWG URL parser (tests/ai_address_reference.mjs) in the same run, so a
// difference between our parse and a browser's cannot hide.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/ai_address.hpp"
#include "shell_output.hpp"

namespace ai = morvane::ai;
using nlohmann::json;

namespace {

const char* kBad = "Geçersiz API adresi";
const char* kHttps = "API adresi https olmalı";

struct Row {
  std::string address;
  std::string expect;  // the normalised address, or the error text
};

const std::vector<Row> kTable = {
    // The Part's own cases.
    {"https://api.openai.com/v1/chat/completions", "api.openai.com"},
    {"  https://api.example.com/v1 \n", "api.example.com"},
    {"HTTPS://API.Example.COM/V1", "api.example.com"},
    {"https://example.com:443/x", "example.com"},
    {"https://example.com:8443/x", "example.com:8443"},
    {"http://localhost:11434/api/chat", "localhost:11434"},
    {"http://127.0.0.1/x", "127.0.0.1"},
    {"http://LOCALHOST:80/v1", "localhost"},
    {"http://example.com/v1", kHttps},
    {"", kBad},
    {"   ", kBad},
    // Not absolute, other schemes, no host.
    {"api.example.com/v1", kBad},
    {"//api.example.com/v1", kBad},
    {"ftp://example.com/", kHttps},
    {"ws://localhost/", kHttps},
    {"mailto:a@b.c", kHttps},
    {"javascript:alert(1)", kHttps},
    {"file:///etc/passwd", kHttps},
    {"file://localhost/etc", kHttps},
    {"foo://a b/", kBad},
    {"foo://host:x/", kBad},
    {"https://", kBad},
    {"https:///example.com", "example.com"},
    {"https:example.com/v1", "example.com"},
    {"https:\\\\example.com\\v1", "example.com"},
    // User information is refused; an empty one is none.
    {"https://user:pw@example.com/", kBad},
    {"https://user@example.com/", kBad},
    {"https://@example.com/", "example.com"},
    {"https://a@b@example.com/", kBad},
    {"https://localhost@example.com/", kBad},
    {"https://example.com@localhost/", kBad},
    // Ports.
    {"https://example.com:/x", "example.com"},
    {"https://example.com:0/", "example.com:0"},
    {"https://example.com:00443/", "example.com"},
    {"https://example.com:65536/", kBad},
    {"https://example.com:8a/", kBad},
    {"https://:443/", kBad},
    {"http://localhost:443/", "localhost:443"},
    // IPv4 number forms, and loopback only by its normal form.
    {"http://0x7f.1/", "127.0.0.1"},
    {"http://2130706433/", "127.0.0.1"},
    {"http://0177.0.0.1:8080/x", "127.0.0.1:8080"},
    {"http://127.1/", "127.0.0.1"},
    {"http://127.0.0.1./", "127.0.0.1"},
    {"https://0x/", "0.0.0.0"},
    {"https://256.256.256.256/", kBad},
    {"https://1.2.3.4.5/", kBad},
    {"https://1.2.3.09/", kBad},
    {"https://4294967296/", kBad},
    {"https://1.2.3.4x/", "1.2.3.4x"},
    // IPv6.
    {"https://[::1]:8443/", "[::1]:8443"},
    {"http://[::1]/", kHttps},
    {"https://[0:0::1]/", "[::1]"},
    {"https://[::ffff:127.0.0.1]/", "[::ffff:7f00:1]"},
    {"https://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]"},
    {"https://[::1/", kBad},
    {"https://[::1::2]/", kBad},
    // Host code points, percent-decoding, trailing dots.
    {"https://ex%41mple.com/", "example.com"},
    {"https://exa\tmple.com/", "example.com"},
    {"https://exa mple.com/", kBad},
    {"https://foo%2Fbar/", kBad},
    {"https://a<b/", kBad},
    {"https://a%00b/", kBad},
    {"https://example.com./", "example.com."},
    {"http://localhost./", kHttps},
    {"https://a..b/", "a..b"},
    {"https://under_score.example/", "under_score.example"},
    // IDNA.
    {"https://Bücher.example/", "xn--bcher-kva.example"},
    {"https://ＥＸＡＭＰＬＥ.com/", "example.com"},
    {"https://faß.de/", "xn--fa-hia.de"},
    {"https://xn--bcher-kva.example/", "xn--bcher-kva.example"},
    {"https://münchen.de:8443/v1", "xn--mnchen-3ya.de:8443"},
    // Paths and queries of what is sent (checked through the serialisation).
    {"https://example.com", "example.com"},
    {"https://example.com?q", "example.com"},
    {"https://example.com/a/../b/./c?x=1 2#frag", "example.com"},
    {"https://example.com/%2e/c/%2E%2e/d", "example.com"},
    {"https://example.com/ä'\"<>`{}^|?ä'\"<>`{}", "example.com"},
    {"https://example.com/a\\b/..\\c", "example.com"},
};

std::string text_of(const morvane::Result<std::string>& r) { return r ? *r : r.error(); }

json node_reference(const std::vector<Row>& rows) {
  json inputs = json::array();
  for (const auto& r : rows) inputs.push_back(r.address);
  // One file per process: the tests of this suite may run side by side.
  const std::string file = testing::TempDir() + "ai_address_inputs_" + std::to_string(getpid()) + ".json";
  std::ofstream(file) << inputs.dump();
  const auto out = test_support::shell_output("node " + std::string(MORVANE_SOURCE_DIR) +
                                              "/tests/ai_address_reference.mjs '" + file + "'");
  std::remove(file.c_str());
  if (!out.ok) return json();
  return json::parse(out.text, nullptr, false);
}

}  // namespace

TEST(AiAddress, NormaliserTableAgreesWithNodesUrlParser) {
  const json reference = node_reference(kTable);
  ASSERT_TRUE(reference.is_array() && reference.size() == kTable.size()) << "node did not answer: " << reference;
  for (size_t i = 0; i < kTable.size(); ++i) {
    const Row& row = kTable[i];
    SCOPED_TRACE("address: " + json(row.address).dump());
    const auto got = ai::normalize_api_address(row.address);
    EXPECT_EQ(text_of(got), row.expect);
    const json& ref = reference[i];
    EXPECT_EQ(text_of(got), ref.contains("error") ? ref["error"].get<std::string>() : ref["normalized"].get<std::string>())
        << "Node reads it as " << ref;
    if (got && ref.contains("href")) {
      // A keyed request goes to this serialisation: it must be the browser's.
      const auto key = ai::key_address(row.address);
      ASSERT_TRUE(key);
      EXPECT_EQ(key->url.href_without_fragment(), ref["href"].get<std::string>());
      EXPECT_EQ(key->binding, key->url.scheme + "://" + *got);
    }
  }
}

// Generated addresses from pieces that trip URL parsers. Wherever we accept an
// address, Node must read the same host, port and serialisation (the key could
// otherwise go elsewhere); wherever Node refuses one, we must refuse it too.
// We may refuse more: IDNA here is stricter for labels that mix non-ASCII
// letters with ASCII symbols.
TEST(AiAddress, GeneratedAddressesNeverReadDifferentlyThanInNode) {
  const std::vector<std::string> prefixes = {"https://", "http://", "https:", "HTTP://", "https:\\\\", "foo://", "file://", "http:/"};
  const std::vector<std::string> pieces = {
      "/", "\\", "//", "@", ":", "::", "[", "]", "[::1]", "[::ffff:1.2.3.4]", "127.0.0.1", "127.1", "0x7f", "0", "00",
      "1", "255", "256", "4294967295", ".", "..", "%2e", "%2E", "%41", "%2f", "%", "ä", "ü", "ß", "ı", "İ", "xn--",
      "xn--bcher-kva", "localhost", "LOCALHOST", "example", "com", "a", "-", "_", "?", "#", " ", "\t", "\n", "8443",
      "443", "80", "65536", "user", "'", "\"", "<", ">", "^", "|", "`", "{", "}", "\u3002", "\uff0e", "\u00ad",
      "\u200d", "Ａ", "~", "!", "$", "&", "+", ",", ";", "="};
  std::uint32_t seed = 20261216;
  auto next = [&](size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>((seed >> 8) % n);
  };
  std::vector<Row> rows;
  for (int i = 0; i < 5000; ++i) {
    std::string s = prefixes[next(prefixes.size())];
    for (size_t j = 0, n = 1 + next(7); j < n; ++j) s += pieces[next(pieces.size())];
    rows.push_back({s, ""});
  }
  const json reference = node_reference(rows);
  ASSERT_TRUE(reference.is_array() && reference.size() == rows.size()) << "node did not answer";
  int accepted = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("address: " + json(rows[i].address).dump());
    const auto got = ai::key_address(rows[i].address);
    const json& ref = reference[i];
    if (got) {
      ++accepted;
      ASSERT_TRUE(ref.contains("normalized")) << "Node refuses it: " << ref;
      EXPECT_EQ(got->normalized, ref["normalized"].get<std::string>());
      EXPECT_EQ(got->url.href_without_fragment(), ref["href"].get<std::string>());
    } else if (ref.value("error", "") == kBad) {
      EXPECT_EQ(got.error(), kBad) << "Node cannot read it either";
    }
  }
  EXPECT_GT(accepted, 500) << "the corpus should exercise accepted addresses too";
}
