#pragma once
// The web-view shell: one window, the embedded front end, the bridge to the
// back end's commands. The rest of the program never includes a GTK or WebKit
// header; another engine could implement this interface beside the WebKitGTK one.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/app_config.hpp"
#include "lib/assets.hpp"
#include "lib/dispatcher.hpp"
#include "lib/permissions.hpp"

namespace morvane {

// Everything the shell is given at start-up (built on the start-up thread).
struct AppContext {
  AppConfig config;
  CommandPermissions permissions;
  EmbeddedAssets assets;
  std::vector<unsigned char> default_icon_rgba;  // 32×32 RGBA
};

AppContext build_app_context(EmbeddedAssets assets);

// Builds the shell and runs its event loop on the calling thread; the page's
// commands that are not built-ins go to `dispatch`. Returns the process's exit
// status once the window is gone; throws std::runtime_error when the shell
// cannot be built.
int run_shell(AppContext context, Dispatcher dispatch);

}  // namespace morvane
