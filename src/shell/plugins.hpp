#pragma once
#include "lib/app_config.hpp"
#include "shell/builtins.hpp"

namespace morvane {

// The plug-ins of the shell: URL opener, desktop notifications, process
// restart and self-update. Called once on the main thread when the shell starts.
// `permissions` must outlive the plug-ins (the shell keeps both for its life).
Plugins make_plugins(const AppConfig& config, const CommandPermissions& permissions);

}  // namespace morvane
