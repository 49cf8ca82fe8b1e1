#pragma once
// The program's command surface: composed here from the handlers of the
// command folders and the state they work with, handed to the shell by main.cpp.
#include <memory>
#include <span>

#include "lib/dispatcher.hpp"

namespace morvane {

// The whole command surface, in table order.
std::span<const CommandSpec> command_table();
// Exact, whole-name lookup in the table; nullptr for an unknown name.
const CommandSpec* find_command(std::string_view name);
// What the handlers work with: the build's service addresses, the keyring's
// session store, the time-outs. Made once.
std::shared_ptr<const CommandState> program_state();
// The dispatcher over command_table(), each call with program_state() in its context.
bool command_dispatcher(CommandRequest request, const TaskSpawner& spawn);

}  // namespace morvane
