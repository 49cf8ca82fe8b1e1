#include "shell/bridge.hpp"

#include <jsc/jsc.h>

#include "lib/command.hpp"
#include "lib/json_reader.hpp"

namespace morvane {
namespace {

constexpr const char* kNotJsonText = "argümanlar bir JSON metni değil";

std::optional<std::string> text_property(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) value = jsc_value_object_get_property(object, name);
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  g_autofree char* text = jsc_value_to_string(value);
  if (!text) return std::nullopt;
  return std::string(text);
}

}  // namespace

std::optional<BridgeCall> read_bridge_message(JSCValue* message, std::string_view token) {
  if (!message || !jsc_value_is_object(message)) return std::nullopt;
  const auto t = text_property(message, "t");
  if (!t || token.empty() || *t != token) return std::nullopt;
  auto name = text_property(message, "cmd");
  if (!name) return std::nullopt;

  // The arguments arrive as one JSON text ("a"), written by the page script.
  g_autoptr(JSCValue) args = jsc_value_object_get_property(message, "a");
  if (!args || jsc_value_is_undefined(args)) return BridgeCall{std::move(*name), nlohmann::json::object()};
  if (!jsc_value_is_string(args))
    return BridgeCall{*name, fail(refusal_unreadable_arguments(*name, kNotJsonText))};
  g_autofree char* text = jsc_value_to_string(args);
  if (!text) return BridgeCall{*name, fail(refusal_unreadable_arguments(*name, kNotJsonText))};
  auto parsed = read_json(text);
  if (!parsed) return BridgeCall{*name, fail(refusal_unreadable_arguments(*name, parsed.error()))};
  return BridgeCall{std::move(*name), std::move(parsed).value()};
}

}  // namespace morvane
