#pragma once
// Reading one message of the page's bridge. Any frame of any origin can post
// to the bridge, so nothing in a message is trusted before its token
// matches, and nothing in it may throw or crash the shell.
//
// Text goes both ways: a message is one text, written by the page script as
//   <token> LF <call id> LF <command name as a JSON string> LF <arguments as JSON text>
// and the answer goes back as text too (see page_bridge.hpp). The back end
// never makes a value of the page's script engine: such values live in the
// engine's own JS machines, which our process must not touch.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace morvane {

// The largest message the bridge reads (the page script refuses larger calls
// before posting them, counting UTF-16 units, never fewer than UTF-8 bytes).
// No command takes anywhere near this much; reading more would let one call
// hold hundreds of megabytes while its JSON is parsed.
inline constexpr size_t kMaxBridgeMessageBytes = size_t{4} << 20;
// Why such a call is refused.
inline constexpr const char* kBridgeMessageTooLarge = "çağrı 4 MiB sınırını aşıyor";

struct BridgeCall {
  std::string id;  // the page's name for the call, given back with its answer
  std::string name;
  // The argument object, or the refusal text when it cannot be read (too
  // large, not JSON the reader accepts, nesting beyond the limit, …).
  Result<nlohmann::json> args;
};

// The call carried by `text`, or nothing when it is not a call of the app's
// page (no token, not the page's token, no readable call id or command
// name); such a message is dropped. A message over kMaxBridgeMessageBytes is
// refused without reading its arguments.
std::optional<BridgeCall> read_bridge_message(std::string_view text, std::string_view token);

// `json_text` with every lone UTF-16 surrogate escape (\uD800–\uDFFF without
// its other half) replaced by \uFFFD: text typed or pasted into the page may
// hold a lone half, and the page's JSON writer keeps it as an escape that a
// strict JSON reader refuses.
std::string replace_lone_surrogates(std::string_view json_text);

}  // namespace morvane
