#pragma once
// What every command of the back end returns and what it may use while it runs.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace morvane {

// One reply: a compact JSON text on success, or one error text.
class CommandResult {
 public:
  static CommandResult ok(const nlohmann::json& value) { return CommandResult(true, value.dump()); }
  static CommandResult ok(const nlohmann::ordered_json& value) { return CommandResult(true, value.dump()); }
  static CommandResult null() { return CommandResult(true, "null"); }
  static CommandResult fail(std::string text) { return CommandResult(false, std::move(text)); }

  bool is_ok() const { return ok_; }
  // The JSON text of a success.
  const std::string& json() const { return payload_; }
  // The error text of a failure.
  const std::string& error() const { return payload_; }

 private:
  CommandResult(bool ok, std::string payload) : ok_(ok), payload_(std::move(payload)) {}
  bool ok_;
  std::string payload_;
};

// Sends an event to the page of the calling window. Safe to call from any thread.
using EventEmitter = std::function<void(const std::string& event, const std::string& payload_json)>;

struct CommandContext {
  std::string window_label = "main";
  EventEmitter emit = [](const std::string&, const std::string&) {};
};

// The shell's own refusal texts for ill-formed calls.
std::string refusal_missing_key(std::string_view command, std::string_view key);
std::string refusal_ill_typed(std::string_view command, std::string_view key, std::string_view problem);
std::string refusal_unknown_command(std::string_view command);
// The JSON reader's description of a value that should have been of `expected` ("a string", …).
std::string describe_type_mismatch(const nlohmann::json& value, std::string_view expected);

}  // namespace morvane
