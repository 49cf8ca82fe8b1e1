#pragma once
// Small helpers shared by the AI commands' HTTP calls.
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"
#include "os/http.hpp"

namespace morvane::ai {

// One request and its answer, or the client's error text together with the
// status of an answer whose head had arrived before the transfer failed (0
// when none did): a request that was never answered and a body that could
// not be read fail differently. The AI commands reach the network only here.
// No body is read past the request's `max_body_bytes` (16 MB unless it says
// otherwise), nor past what the bodies held at once of the request's source
// may take (http::body_budget(request.source)); either fails with `too_large`
// set.
struct Exchange {
  Result<http::Response> answer;
  long head_status = 0;
  bool too_large = false;
};
Exchange exchange(const http::Request& request);

// The body as text in the character set its Content-Type names (UTF-8 when it
// names none or one we do not know); bytes that do not decode become U+FFFD.
std::string decode_text(std::string_view body, const std::optional<std::string>& content_type);

// An outside answer quoted inside an error text, cut to a readable length on
// a character boundary.
std::string quoted_body(std::string_view text, size_t limit = 2000);

}  // namespace morvane::ai
