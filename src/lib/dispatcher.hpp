#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/command.hpp"

namespace morvane {

enum class CommandMode { Sync, Async };
enum class ArgKind { Text, Record };

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
  bool required;
};

using HandlerFn = CommandResult (*)(const nlohmann::json&, const CommandContext&);

struct CommandSpec {
  std::string_view name;
  CommandMode mode;
  std::span<const ArgSpec> args;
  HandlerFn handler;
};

// The whole command surface, in table order.
std::span<const CommandSpec> command_table();
// Exact, whole-name lookup; nullptr for an unknown name.
const CommandSpec* find_command(std::string_view name);

// Checks `args` against the command's argument list; returns the refusal text
// or nothing when the call may run.
std::optional<std::string> check_arguments(const CommandSpec& spec, const nlohmann::json& args);

struct CommandRequest {
  std::string name;
  nlohmann::json args;
  CommandContext context;
  // One-shot: called exactly once with the reply.
  std::function<void(const CommandResult&)> reply;
};

// Runs `task` on a worker thread; the task itself hands its reply back.
using TaskSpawner = std::function<void(std::function<void()>)>;

// Returns false (and leaves `reply` uncalled) for an unknown name: the shell
// then answers with its not-found text. Otherwise exactly one reply is sent —
// before returning for a synchronous command, from the task for an asynchronous one.
bool command_dispatcher(CommandRequest request, const TaskSpawner& spawn);

}  // namespace morvane
