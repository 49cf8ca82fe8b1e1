#pragma once
// The program's command surface: composed here from the handlers of the
// command folders, handed to the shell by main.cpp.
#include <span>

#include "lib/dispatcher.hpp"

namespace morvane {

// The whole command surface, in table order.
std::span<const CommandSpec> command_table();
// Exact, whole-name lookup in the table; nullptr for an unknown name.
const CommandSpec* find_command(std::string_view name);
// The dispatcher over command_table().
bool command_dispatcher(CommandRequest request, const TaskSpawner& spawn);

}  // namespace morvane
