/*
 * Builds a feed address from optional search words and a time window, fetches it and reduces the
 * body to short text lines. fetch_turkey_trends passes the decoded body to news_lines, which walks
 * the items, cuts out title and description, undoes the entity escapes and strips the tags. The
 * functions share no state; a feed that yields no usable item gives the fixed no-trend text.
 */
#include "commands/ai_news.hpp"

#include <vector>

#include "build_config.hpp"
#include "commands/ai_http.hpp"
#include "lib/text.hpp"
#include "os/http.hpp"

namespace morvane::ai {
namespace {

constexpr std::string_view kEdition = "hl=tr&gl=TR&ceid=TR:tr";
constexpr size_t kMaxLines = 15;

// One pass from left to right: inserted text is not searched again. `from` must not be empty, or
// the loop would never advance.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, start)) {
    out.append(s, start, at - start).append(to);
    start = at + from.size();
  }
  out.append(s, start, std::string::npos);
  s = std::move(out);
}

// The text after the first `open`, up to the next `close`, the next `open`, or the end.
std::optional<std::string> cut_field(std::string_view item, std::string_view open, std::string_view close) {
  const size_t start = item.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view rest = item.substr(start + open.size());
  // npos is the largest value, so min ignores a marker that is not found; with neither found, the
  // rest of the item is taken.
  return std::string(rest.substr(0, std::min(rest.find(close), rest.find(open))));
}

// Removes each "<" through the first ">" after it. Once a tag is cut out, the
// text before it holds no "<", so the search goes on after the tag instead of
// from the start: each byte is looked at once. A "<" without a ">" after it
// ends the search, and the rest stays as it is.
std::string strip_tags(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t from = 0;
  for (;;) {
    const size_t lt = s.find('<', from);
    // When no "<" is left, `gt` takes npos from `lt`, so the one test below covers both ways of
    // ending.
    const size_t gt = lt == std::string_view::npos ? lt : s.find('>', lt);
    if (gt == std::string_view::npos) break;
    out.append(s, from, lt - from);
    from = gt + 1;
  }
  out.append(s, from, std::string_view::npos);
  return out;
}

}  // namespace

NewsEnv default_news_env() { return NewsEnv{build::kNewsFeed}; }

std::string feed_address(std::string_view origin, const std::optional<std::string>& query,
                         const std::optional<std::string>& timeframe) {
  std::string suffix;
  // Other time windows are ignored without an error.
  if (timeframe == "1d" || timeframe == "3d" || timeframe == "7d") suffix = "+when:" + *timeframe;
  const std::string words = query ? trim_unicode(*query) : std::string();
  if (!words.empty()) {
    std::string q;
    size_t start = 0;
    for (;;) {
      const size_t blank = words.find(' ', start);
      // Words are encoded one by one and joined by a literal "+". Doubled blanks are kept as empty
      // words: "a  b" gives "a++b".
      const size_t length = blank == std::string::npos ? blank : blank - start;
      q += http::percent_encode(std::string_view(words).substr(start, length));
      if (blank == std::string::npos) break;
      q += '+';
      start = blank + 1;
    }
    return std::string(origin) + "/rss/search?q=" + q + suffix + "&" + std::string(kEdition);
  }
  // A time window works only as part of a search, so without words a general one is supplied.
  if (!suffix.empty())
    return std::string(origin) + "/rss/search?q=" + http::percent_encode("türkiye") + suffix + "&" +
           std::string(kEdition);
  return std::string(origin) + "/rss?" + std::string(kEdition);
}

std::string news_lines(std::string_view feed) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t next = feed.find("<item>", start);
    // The first piece is whatever precedes the first "<item>"; having no "</item>", it normally
    // drops out below, as does an item that was cut off.
    const std::string_view piece = feed.substr(start, next == std::string_view::npos ? next : next - start);
    const size_t end = piece.find("</item>");
    if (end != std::string_view::npos) {
      const std::string_view item = piece.substr(0, end);
      auto title = cut_field(item, "<title>", "</title>");
      auto description = cut_field(item, "<description>", "</description>");
      // Skipped items do not count towards the line limit.
      if (title && description && title->find("Google Haberler") == std::string::npos &&
          title->find("Google News") == std::string::npos) {
        replace_all(*title, "&quot;", "\"");
        replace_all(*title, "&#39;", "'");
        // "&amp;" comes last so that nothing is unescaped twice: "&amp;quot;" ends as the text
        // "&quot;", not as a quotation mark.
        replace_all(*title, "&amp;", "&");
        std::string d = *description;
        replace_all(d, "&lt;", "<");
        replace_all(d, "&gt;", ">");
        replace_all(d, "&quot;", "\"");
        replace_all(d, "&#39;", "'");
        replace_all(d, "&amp;", "&");
        // After "&amp;", so that a doubly escaped "&amp;nbsp;" also becomes a blank.
        replace_all(d, "&nbsp;", " ");
        // Tags are stripped only now because the description may carry them escaped, as
        // "&lt;b&gt;", and they become tags through the replacements above.
        lines.push_back(*title + ":::" + trim_unicode(strip_tags(d)));
        if (lines.size() >= kMaxLines) break;
      }
    }
    if (next == std::string_view::npos) break;
    // 6 is the length of "<item>".
    start = next + 6;
  }
  if (lines.empty()) return std::string(kNoTrend);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

Result<nlohmann::ordered_json> fetch_turkey_trends(const NewsEnv& env, const std::optional<std::string>& query,
                                                    const std::optional<std::string>& timeframe) {
  http::Request req;
  req.url = feed_address(env.origin, query, timeframe);
  req.source = http::Source::news;
  req.timeout_ms = env.timeout_ms;
  const Exchange out = exchange(req);
  if (!out.answer) {
    // The answer's status is not looked at: a head that arrived means the body failed.
    if (out.head_status != 0) return fail("RSS okuma hatası: " + out.answer.error());
    return fail("RSS bağlantı hatası: " + out.answer.error());
  }
  const http::Response& resp = *out.answer;
  // An HTTP error page is searched like a feed; without items it gives the no-trend text.
  return nlohmann::ordered_json(news_lines(decode_text(resp.body, resp.header("content-type"))));
}

}  // namespace morvane::ai
