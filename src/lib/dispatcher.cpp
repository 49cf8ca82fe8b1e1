#include "lib/dispatcher.hpp"

#include <memory>

namespace morvane {

Reply CommandSpec::run(const nlohmann::json& args, const CommandContext& ctx) const {
  try {
    auto bound = read(args);
    if (!bound) return bound.failure();
    return (*bound)(ctx);
  } catch (...) {
    return fail(failure_of_exception(name, std::current_exception()));
  }
}

const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name) {
  for (const auto& spec : table)
    if (spec.name == name) return &spec;
  return nullptr;
}

bool command_dispatcher(std::span<const CommandSpec> table, CommandRequest request, const TaskSpawner& spawn) {
  const CommandSpec* spec = find_command(table, request.name);
  if (!spec) return false;
  if (spec->mode == CommandMode::Sync) {
    request.reply(spec->run(request.args, request.context));
    return true;
  }
  auto owned = std::make_shared<CommandRequest>(std::move(request));
  spawn([spec, owned] { owned->reply(spec->run(owned->args, owned->context)); });
  return true;
}

}  // namespace morvane
