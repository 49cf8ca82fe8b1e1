#pragma once
// Current Turkish news for the AI prompts: one RSS feed of the news service's
// Turkish edition, its items cut out with plain text searches (no XML
// parsing), at most 15 lines of title ":::" description.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace morvane::ai {

inline constexpr std::string_view kNoTrend =
    "Şu an öne çıkan özel bir trend bulunamadı.:::Lütfen daha sonra tekrar deneyin.";

struct NewsEnv {
  std::string origin;  // the feed host, "https://…" without a trailing slash
  // The feed service sets no bound of its own; a stalled feed must not hold an
  // analysis forever.
  long timeout_ms = 20000;
};
NewsEnv default_news_env();

// The feed address for the optional search words and time window.
std::string feed_address(std::string_view origin, const std::optional<std::string>& query,
                         const std::optional<std::string>& timeframe);

// The reply text for a feed body: the news lines, or the no-trend text.
std::string news_lines(std::string_view feed);

Result<nlohmann::ordered_json> fetch_turkey_trends(const NewsEnv& env, const std::optional<std::string>& query,
                                                    const std::optional<std::string>& timeframe);

}  // namespace morvane::ai
