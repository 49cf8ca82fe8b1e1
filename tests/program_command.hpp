#pragma once
// A command of the program's own table run as the window runs it: its
// arguments read by the table, the program's state in its context; in place,
// without the table's time limit.
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/command_table.hpp"

namespace test_support {
inline morvane::Reply run_command(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
  const morvane::CommandSpec* spec = morvane::find_command(name);
  if (!spec) return morvane::fail("no command " + std::string(name));
  morvane::CommandContext ctx;
  ctx.state = morvane::program_state();
  return spec->run(args, ctx);
}
}  // namespace test_support
