/*
 * Holds the fixed grant of built-in commands and answers whether a window may call one and whether
 * the opener may take an address. build_command_permissions flattens the table below into one set
 * of "group|command" keys, then fills in the window label and the address prefixes. Both queries
 * only read what was filled in there. A default-constructed CommandPermissions has an empty set
 * and no prefixes, so it refuses every command and every address.
 */
#include "lib/permissions.hpp"

#include "lib/text.hpp"

#include <array>

namespace morvane {
namespace {

// Neither member owns its text or its list: both refer to constants that live as long as the
// table, so a Group is not fit for names built at run time.
struct Group {
  std::string_view name;
  std::initializer_list<std::string_view> commands;
};

// Alphabetical within each group. Tray and menu stay granted although this
// program creates neither: their calls reach a clear error.
const std::array<Group, 13> kGroups{{
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
             "shell_version", "supports_multiple_windows", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"notification", {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
                      "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"restart"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
              "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
              "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name", "available_monitors", "close", "current_monitor", "cursor_position",
                "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
                "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
                "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize",
                "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
                "request_user_attention", "scale_factor", "scene_identifier", "set_fullscreen", "set_size",
                "start_dragging", "theme", "title", "toggle_maximize", "unmaximize"}},
}};

}  // namespace

CommandPermissions build_command_permissions() {
  CommandPermissions p;
  // The group has to be part of the key because names repeat across groups: "new" stands under
  // image, menu and tray. A name repeated within one group would collapse into one entry.
  for (const auto& g : kGroups)
    for (auto c : g.commands) p.allowed_.insert(std::string(g.name) + "|" + std::string(c));
  // Compared for equality, without wildcards: "main" passes, "main2" does not.
  p.window_pattern_ = "main";
  p.url_scope_ = {"mailto:", "tel:", "http://", "https://"};
  return p;
}

// The window decides first: foreign content or another label is refused whatever the command is.
// The lookup is exact and case-sensitive.
bool CommandPermissions::allows(std::string_view group, std::string_view command, std::string_view window_label,
                                bool local_content) const {
  if (!local_content || window_label != window_pattern_) return false;
  std::string key;
  key.reserve(group.size() + command.size() + 1);
  key.append(group).append("|").append(command);
  return allowed_.contains(key);
}

bool CommandPermissions::opener_url_allowed(std::string_view url) const {
  for (const auto& prefix : url_scope_)
    if (starts_with_ascii_icase(url, prefix)) return true;
  return false;
}

}  // namespace morvane
