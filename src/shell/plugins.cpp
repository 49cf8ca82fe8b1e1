#include "shell/plugins.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "build_config.hpp"
#include "shell/plugin_parts.hpp"
#include "shell/updater.hpp"

namespace morvane {

namespace {

// The update key of this build. Test builds take the key that the test run
// made, from the file named by MORVANE_TEST_UPDATE_KEY; release builds only
// ever have the compiled-in one.
std::string update_public_key(const AppConfig& config) {
  if constexpr (build::kTestProfile) {
    if (const char* file = std::getenv("MORVANE_TEST_UPDATE_KEY"); file && *file) {
      std::ifstream in(file);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    }
  }
  return config.update_pubkey;
}

}  // namespace

Plugins make_plugins(const AppConfig& config, const CommandPermissions& permissions, PluginSpawner spawn) {
  Plugins p;
  p.open_url = [&permissions](const std::string& url) { return plugin::open_url(url, permissions); };

  p.notification = [show = plugin::libnotify_sink(config.identifier)](std::string_view command,
                                                                       const nlohmann::json& args) {
    return plugin::notification_command(command, args, show);
  };

  // Read now: once an update has replaced the program file, /proc/self/exe
  // names the old one, and a restart must start the new.
  const std::string executable = updater::running_executable();

  // ---- self-update: check, download and install off the main thread.
  auto service = std::make_shared<updater::Service>(updater::ServiceConfig{
      .current_version = config.version,
      .endpoints = config.update_endpoints,
      .public_key = update_public_key(config),
      .executable = executable,
  });
  p.updater = [service, spawn](std::string_view command, const nlohmann::json& args, const CommandContext& ctx,
                               BuiltinReply reply) {
    spawn([service, command = std::string(command), args, emit = ctx.emit, reply = std::move(reply)] {
      // No failure of an update step may end the program.
      try {
        reply(service->command(command, args, emit));
      } catch (...) {
        reply(fail(failure_of_exception("updater." + command, std::current_exception())));
      }
    });
  };

  p.restart = [executable] {
    plugin::ExecTarget target = plugin::self_exec_target();
    if (!executable.empty()) target.path = executable;
    return plugin::request_restart(std::move(target), [] {
      // Let the page receive its answer first; the loop then returns and the
      // new process is started on the way out.
      g_idle_add(+[](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      }, nullptr);
    });
  };
  return p;
}

}  // namespace morvane
