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

// The value, or what is wrong in the program's own words ("geçerli bir JSON
// değil (12. baytta)", or the nesting limit); callers put their own prefix
// in front.
Result<nlohmann::json> read_json(std::string_view text);
// The same, keeping every object's members in the order the text has them
// (for values handed on as received).
Result<nlohmann::ordered_json> read_json_ordered(std::string_view text);

}  // namespace morvane
