#pragma once
// The one way JSON from outside the program (answers of the platform and the
// account service, messages of the page) is read: without exceptions, and
// refusing nesting deeper than kMaxJsonDepth, since writing such a value out
// again recurses once per level and a hostile answer could exhaust the stack.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace morvane {

inline constexpr std::size_t kMaxJsonDepth = 512;

// The value, or the JSON reader's own English description of what is wrong
// ("[json.exception.parse_error.101] parse error at …"); callers put their
// own prefix in front.
Result<nlohmann::json> read_json(std::string_view text);

}  // namespace morvane
