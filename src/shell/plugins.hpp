#pragma once
#include "lib/app_config.hpp"
#include "shell/builtins.hpp"

#include <functional>

namespace morvane {

// The plug-ins of the shell: URL opener, desktop notifications, process
// restart and self-update. Called once on the main thread when the shell starts.
// `permissions` must outlive the plug-ins (the shell keeps both for its life).
// Self-update runs its steps through `spawn` (the shell's worker pool), which
// may refuse a task: the task is then destroyed unrun.
using PluginSpawner = std::function<bool(std::function<void()>)>;
Plugins make_plugins(const AppConfig& config, const CommandPermissions& permissions, PluginSpawner spawn);

}  // namespace morvane
