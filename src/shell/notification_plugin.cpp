// Desktop notifications through libnotify.
#include <libnotify/notify.h>

#include "lib/gerror.hpp"
#include "shell/plugin_parts.hpp"

namespace morvane::plugin {

std::string escape_notification_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

Reply notification_command(std::string_view command, const nlohmann::json& args,
                                   const NotificationSink& show) {
  // Notifications need no permission on this desktop.
  if (command == "is_permission_granted") return nlohmann::ordered_json(true);
  if (command == "request_permission") return nlohmann::ordered_json("granted");
  if (command == "notify" || command == "show") {
    auto text_of = [&](const char* key) -> std::string {
      auto options = args.find("options");
      if (options == args.end() || !options->is_object()) return {};
      auto v = options->find(key);
      return v != options->end() && v->is_string() ? v->get<std::string>() : std::string();
    };
    if (auto error = show(text_of("title"), escape_notification_text(text_of("body"))))
      return fail(*error);
    return null_reply();
  }
  return fail("notification." + std::string(command) + " is not supported on this platform");
}

NotificationSink libnotify_sink(std::string app_name) {
  return [app_name = std::move(app_name)](const std::string& title,
                                          const std::string& body) -> std::optional<std::string> {
    if (!notify_is_initted() && !notify_init(app_name.c_str()))
      return std::string("bildirim hizmeti başlatılamadı");
    // libnotify declares no auto-cleanup for its type; it is a GObject.
    g_autoptr(GObject) n = G_OBJECT(notify_notification_new(title.c_str(), body.c_str(), nullptr));
    // Notification servers look up the sender's desktop entry (its icon and
    // name) by this hint; the entry is installed under the same id.
    notify_notification_set_hint(NOTIFY_NOTIFICATION(n), "desktop-entry", g_variant_new_string(app_name.c_str()));
    g_autoptr(GError) error = nullptr;
    if (notify_notification_show(NOTIFY_NOTIFICATION(n), &error)) return std::nullopt;
    return failure_of(error, "bildirim gösterilemedi").text;
  };
}

}  // namespace morvane::plugin
