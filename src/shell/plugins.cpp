#include "shell/plugins.hpp"

#include <gtk/gtk.h>

#include "shell/plugin_parts.hpp"

namespace morvane {

// The self-update plug-in is not part of this set yet: its commands answer
// that the feature is not available.
Plugins make_plugins(const AppConfig& config, const CommandPermissions& permissions) {
  Plugins p;
  p.open_url = [&permissions](const std::string& url) { return plugin::open_url(url, permissions); };

  p.notification = [show = plugin::libnotify_sink(config.identifier)](std::string_view command,
                                                                       const nlohmann::json& args) {
    return plugin::notification_command(command, args, show);
  };

  p.restart = [] {
    return plugin::request_restart(plugin::self_exec_target(), [] {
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
