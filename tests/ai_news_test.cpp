// The news-trend feed: the feed address, the item cutter with its decoding
// order, and the network failures (a stalled feed fails instead of hanging).
#include <gtest/gtest.h>

#include <string>

#include "commands/ai_news.hpp"
#include "local_server.hpp"

namespace ai = morvane::ai;
using test_support::answer;
using test_support::answered_ms;
using test_support::LocalServer;
using test_support::partly_stalled_ms;
using test_support::stalled_ms;

namespace {

// Only a base for building addresses; the tests that fetch use a local server's origin instead.
const std::string O = "https://news.example";
// Starts with & because it follows the q parameter; the plain feed has no q, so its expected
// addresses spell the same parameters after a question mark.
const std::string E = "&hl=tr&gl=TR&ceid=TR:tr";

// Title and description are inserted as they are, without escaping, so each case writes its own
// entities and can also pass broken markup.
std::string item(const std::string& title, const std::string& description) {
  return "<item><title>" + title + "</title><link>https://x/a</link><description>" + description +
         "</description><source url=\"https://x\">X</source></item>";
}

}  // namespace

TEST(AiNews, FeedAddress) {
  struct Case {
    std::optional<std::string> query, timeframe;
    std::string address;
  };
  // The time frame must match exactly: 1d, 3d and 7d add a when: term, while 7D, 1w, 24h and " 1d"
  // are ignored. A missing or blank query becomes türkiye if there is a valid frame, and otherwise
  // gives the plain feed. In the query a blank turns into + and a literal + into %2B, so "a&b #c
  // +d %e" becomes a%26b+%23c+%2Bd+%25e.
  const Case cases[] = {
      {std::nullopt, std::nullopt, O + "/rss?hl=tr&gl=TR&ceid=TR:tr"},
      {std::nullopt, "7d", O + "/rss/search?q=t%C3%BCrkiye+when:7d" + E},
      {std::nullopt, "1d", O + "/rss/search?q=t%C3%BCrkiye+when:1d" + E},
      {std::nullopt, "7D", O + "/rss?hl=tr&gl=TR&ceid=TR:tr"},
      {std::nullopt, "1w", O + "/rss?hl=tr&gl=TR&ceid=TR:tr"},
      {std::nullopt, "24h", O + "/rss?hl=tr&gl=TR&ceid=TR:tr"},
      {"   ", "3d", O + "/rss/search?q=t%C3%BCrkiye+when:3d" + E},
      {" son dakika ", "1d", O + "/rss/search?q=son+dakika+when:1d" + E},
      {"a&b #c +d %e", std::nullopt, O + "/rss/search?q=a%26b+%23c+%2Bd+%25e" + E},
      {"Galatasaray maçı", " 1d", O + "/rss/search?q=Galatasaray+ma%C3%A7%C4%B1" + E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.value_or("<none>") + " / " + c.timeframe.value_or("<none>"));
    EXPECT_EQ(ai::feed_address(O, c.query, c.timeframe), c.address);
  }
}

TEST(AiNews, ItemCutter) {
  // The channel has a title and description of its own ahead of the items; they must never turn
  // into a line.
  const std::string channel =
      "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Google Haberler</title>"
      "<description>Google Haberler</description>";
  std::string forty = channel;
  for (int i = 1; i <= 40; ++i) forty += item("H" + std::to_string(i), "d" + std::to_string(i));
  std::string fifteen;
  // The newline goes between lines only, so the expected text has none at its end.
  for (int i = 1; i <= 15; ++i) fifteen += (i > 1 ? "\n" : "") + std::string("H") + std::to_string(i) + ":::d" + std::to_string(i);

  // Twelve megabytes of markup, four million tags: stripped in one pass it is
  // a moment's work; cutting one tag at a time out of the whole text and
  // searching again from its start would run for hours, past the test's
  // time-out.
  constexpr size_t kTags = 4'000'000;
  // Each "<>x" loses its empty tag and leaves one x, so four million repeats of three bytes must
  // come out as exactly four million x's.
  std::string many_tags, many_xs(kTags, 'x');
  many_tags.reserve(3 * kTags);
  for (size_t i = 0; i < kTags; ++i) many_tags += "<>x";

  struct Case {
    const char* what;
    std::string feed;
    std::string lines;
  };
  // The decoding order decides many rows: lt, gt and quot come before amp, and nbsp after it. So
  // &amp;quot; ends as &quot; and is not decoded again, while &amp;nbsp; first becomes &nbsp; and
  // then a blank. Tags are stripped after decoding, each from a < to the first > behind it:
  // "<a<b>c>d" loses "<a<b>" and leaves "c>d".
  const Case cases[] = {
      {"the amp step comes after the quot step", channel + item("A &amp;quot; B", "x"), "A &quot; B:::x"},
      {"escaped markup in a description", channel + item("T", "&amp;lt;b&amp;gt;"), "T:::&lt;b&gt;"},
      {"nbsp after amp", channel + item("T", "x&amp;nbsp;y"), "T:::x y"},
      {"markup that arrives escaped is stripped",
       channel + item("Başlık - Kaynak", "&lt;a href=\"https://x/a\" target=\"_blank\"&gt;Headline&lt;/a&gt;&amp;nbsp;&amp;nbsp;&lt;font color=\"#6f6f6f\"&gt;Kaynak&lt;/font&gt;"),
       "Başlık - Kaynak:::Headline  Kaynak"},
      {"a lone < stays", channel + item("T", "a &lt; b"), "T:::a < b"},
      {"tags in the middle", channel + item("T", "x &lt;b&gt;y&lt;/b&gt; z"), "T:::x y z"},
      {"title entities &#39; and &quot;", channel + item("&quot;Ali&#39;nin&quot; sözü", "d"), "\"Ali'nin\" sözü:::d"},
      {"the title keeps its blanks, the description loses them", channel + item("  T  ", "  d \n"), "  T  :::d"},
      {"the service's own items are skipped", channel + item("Google News", "x") + item("Son - Google Haberler", "y") + item("T", "d"),
       "T:::d"},
      {"items without a title or a description are skipped",
       channel + "<item><title>A</title></item><item><description>B</description></item>" + item("C", "c"), "C:::c"},
      {"an item without </item> is skipped", channel + "<item><title>A</title><description>a</description>" + item("B", "b"),
       "B:::b"},
      {"a title cut at the next <title>", channel + "<item><title>A<title>B</title><description>d</description></item>",
       "A:::d"},
      {"a description running to the end of the item", channel + "<item><title>A</title><description>open</item>",
       "A:::open"},
      {"a < with no > after it ends the stripping", channel + item("T", "x &lt;b&gt;y &lt; z &lt;i"), "T:::x y < z <i"},
      {"a tag runs to the first > after its <", channel + item("T", "&lt;&lt;b&gt;&gt;a"), "T:::>a"},
      {"a > before any < stays", channel + item("T", "a&gt;b&lt;c&gt;d"), "T:::a>bd"},
      {"a tag cut out leaves no tag behind", channel + item("T", "&lt;a&lt;b&gt;c&gt;d"), "T:::c>d"},
      {"twelve megabytes of tags", channel + item("T", many_tags + " &lt; end"), "T:::" + many_xs + " < end"},
      {"CDATA is not XML-parsed: the tag stripper sees its brackets", channel + item("T", "<![CDATA[<b>x</b>]]>"),
       "T:::x]]>"},
      {"forty items give the first fifteen", forty, fifteen},
      {"no items", channel + "</channel></rss>", std::string(ai::kNoTrend)},
      {"an error page", "<html><body>500 Internal Server Error</body></html>", std::string(ai::kNoTrend)},
      {"empty", "", std::string(ai::kNoTrend)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ai::news_lines(c.feed), c.lines);
  }
}

TEST(AiNews, FetchAndFailures) {
  using Handler = LocalServer::StallingHandler;
  // The text field has two roles: with ok set it is the whole reply, otherwise only the start of
  // the error, since the rest is not fixed here.
  struct Case {
    const char* what;
    Handler handler;
    bool ok;
    std::string text;  // the reply, or the start of the error
    long timeout_ms = answered_ms();
  };
  // The status alone does not make an error: a 500 page without items reads as no trends. In the
  // Latin-5 row the byte DE becomes Ş only if the charset named in the header is honoured; read as
  // UTF-8 it would be invalid.
  const Case cases[] = {
      {"a feed", answer(200, "<rss><channel>" + item("T", "d") + "</channel></rss>", "application/xml; charset=UTF-8"),
       true, "T:::d"},
      {"status 500 with no items is not an error", answer(500, "<html>oops</html>", "text/html"), true,
       std::string(ai::kNoTrend)},
      {"a Latin-5 feed", answer(200, "<item><title>\xDE\x69\x6D\x64\x69</title><description>d</description></item>",
                                "text/xml; charset=iso-8859-9"),
       true, "Şimdi:::d"},
      {"no answer head: the feed's own bound ends the wait",
       [](const httplib::Request&, httplib::Response& res, LocalServer& s) {
         // Held before the handler returns, so not even the head is sent and the failure counts as
         // one of connecting.
         s.stalled();
         res.set_content("", "text/xml");
       },
       false, "RSS bağlantı hatası: ", stalled_ms()},
      {"the body stalls",
       [](const httplib::Request&, httplib::Response& res, LocalServer& s) {
         // The provider is called again until it reports done. The first call, at offset 0, sends
         // five bytes; the second, at offset 5, stalls. The client therefore already has the head
         // and part of the body, and the error must be the reading one.
         res.set_chunked_content_provider("text/xml", [&s](size_t offset, httplib::DataSink& sink) {
           if (offset == 0) {
             sink.write("<rss>", 5);
             return true;
           }
           s.stalled();
           sink.done();
           return true;
         });
       },
       false, "RSS okuma hatası: ", partly_stalled_ms()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LocalServer server(c.handler);
    const auto got = ai::fetch_turkey_trends(ai::NewsEnv{server.origin(), c.timeout_ms}, "son dakika", "1d");
    // Has to stop the case on a mismatch, because the branches below take either the value or the
    // error and only one of them exists.
    ASSERT_EQ(got.ok(), c.ok) << (got ? got->dump() : got.error());
    if (c.ok)
      EXPECT_EQ(got->get<std::string>(), c.text);
    else
      EXPECT_TRUE(got.error().starts_with(c.text)) << got.error();
    const auto seen = server.seen();
    // Exactly one request, in the failing cases too: a time-out is not followed by another try.
    ASSERT_EQ(seen.size(), 1u);
    // Shows that the fetch sends the search address for its query and time frame, with the blank
    // as +, whatever the answer turns out to be.
    EXPECT_EQ(seen[0].target, "/rss/search?q=son+dakika+when:1d" + E);
  }
  // The cases above pass their own time-outs, so the default environment's bound needs this
  // separate check.
  EXPECT_GT(ai::default_news_env().timeout_ms, 0) << "the feed has a bound";
}
