#pragma once
// Reading one message of the page's invoke bridge. Any frame of any origin
// can post to the bridge, so nothing in a message is trusted before its
// token matches, and nothing in it may throw or crash the shell.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

typedef struct _JSCValue JSCValue;

namespace morvane {

struct BridgeCall {
  std::string name;
  // The argument object, or the refusal text when it cannot be read (not
  // JSON the reader accepts: a lone surrogate, nesting beyond the limit, …).
  Result<nlohmann::json> args;
};

// The call carried by `message` ({t, cmd, a}: `a` the arguments' JSON text,
// an object when absent), or nothing when it is not a
// call of the app's page (not an object, `t` not the page's token, `cmd` not
// a text); such a message is dropped.
std::optional<BridgeCall> read_bridge_message(JSCValue* message, std::string_view token);

}  // namespace morvane
