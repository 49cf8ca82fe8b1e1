/*
 * Answers the page's built-in commands, named "group|command", by looking them up in one fixed
 * table of stateless handlers. A call passes the permission check first, then an exact table entry
 * is tried, then the group's wildcard entry. Handlers get all they work on through BuiltinEnv and
 * the arguments, and report a problem as a failed Reply. The overload that takes a reply callback
 * hands updater work to its plug-in, which answers through that callback; other calls are answered
 * before it returns.
 */
#include "shell/builtins.hpp"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace morvane {
namespace {

using Json = nlohmann::json;
using Builtin = Reply (*)(std::string_view cmd, const Json& args, const BuiltinEnv& env, const CommandContext& ctx);

// Joins the two parts with a dot, not the bar used for lookup: "opener.open_url is not supported
// on this platform".
Reply unsupported(std::string_view group, std::string_view command) {
  return fail(std::string(group) + "." + std::string(command) + " is not supported on this platform");
}

Reply size_json(std::pair<int, int> s) { return nlohmann::ordered_json{{"width", s.first}, {"height", s.second}}; }

// A whole number of pixels that fits an int, read from `value[key]`.
std::optional<int> pixels(const Json& value, const char* key) {
  const auto it = value.find(key);
  if (it == value.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  // The range is checked before the cast because converting an out-of-range double to int is
  // undefined. Zero passes, -1 is refused, and a fraction is cut off: 800.9 becomes 800.
  if (!std::isfinite(v) || v < 0 || v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(v);
}

// A window command that only acts and answers null.
template <void (WindowControl::*Act)()>
Reply act(std::string_view, const Json&, const BuiltinEnv& env, const CommandContext&) {
  (env.window.*Act)();
  return null_reply();
}
// A window query answered as it is.
template <auto Query>
Reply ask(std::string_view, const Json&, const BuiltinEnv& env, const CommandContext&) {
  // The JSON type follows the return type of the member function given as `Query`, so one template
  // serves queries with different result types.
  return nlohmann::ordered_json((env.window.*Query)());
}
// The answer is fixed when the table is written; neither the window nor the configuration is
// consulted.
template <bool Value>
Reply constant(std::string_view, const Json&, const BuiltinEnv&, const CommandContext&) {
  return nlohmann::ordered_json(Value);
}

Reply toggle_maximize(std::string_view, const Json&, const BuiltinEnv& env, const CommandContext&) {
  env.window.is_maximized() ? env.window.unmaximize() : env.window.maximize();
  return null_reply();
}

Reply set_fullscreen(std::string_view, const Json& args, const BuiltinEnv& env, const CommandContext&) {
  const auto v = args.find("value");
  // Nothing is coerced: 1 or "true" is refused just like a missing value, and the window is left
  // as it was.
  if (v == args.end() || !v->is_boolean()) return fail("set_fullscreen needs a boolean `value`");
  env.window.set_fullscreen(v->get<bool>());
  return null_reply();
}

Reply set_size(std::string_view, const Json& args, const BuiltinEnv& env, const CommandContext&) {
  const auto v = args.find("value");
  // The end check must come first, since an end iterator may not be dereferenced. Both sides are
  // read before the window is touched, so a request with only a width changes nothing.
  const auto width = v != args.end() && v->is_object() ? pixels(*v, "width") : std::nullopt;
  const auto height = v != args.end() && v->is_object() ? pixels(*v, "height") : std::nullopt;
  if (!width || !height) return fail("set_size needs a `value` with width and height");
  env.window.set_size(*width, *height);
  return null_reply();
}

// Answered from the configuration, as is_resizable is, not by asking the window.
Reply is_decorated(std::string_view, const Json&, const BuiltinEnv& env, const CommandContext&) {
  return nlohmann::ordered_json(env.config.window.decorations);
}
Reply is_resizable(std::string_view, const Json&, const BuiltinEnv& env, const CommandContext&) {
  return nlohmann::ordered_json(env.config.window.resizable);
}

// The table uses this for both outer_position and inner_position, so a change here alters both
// answers.
Reply position(std::string_view, const Json&, const BuiltinEnv& env, const CommandContext&) {
  const auto p = env.window.outer_position();
  return nlohmann::ordered_json{{"x", p.first}, {"y", p.second}};
}
Reply inner_size(std::string_view, const Json&, const BuiltinEnv& env, const CommandContext&) {
  return size_json(env.window.inner_size());
}
Reply outer_size(std::string_view, const Json&, const BuiltinEnv& env, const CommandContext&) {
  return size_json(env.window.outer_size());
}
Reply all_windows(std::string_view, const Json&, const BuiltinEnv& env, const CommandContext&) {
  // The explicit array keeps the single label inside a list, which is the shape the caller
  // receives even for one window.
  return nlohmann::ordered_json::array({env.config.window.label});
}

Reply app_version(std::string_view, const Json&, const BuiltinEnv& env, const CommandContext&) {
  return nlohmann::ordered_json(env.config.version);
}
Reply app_name(std::string_view, const Json&, const BuiltinEnv& env, const CommandContext&) {
  return nlohmann::ordered_json(env.config.product_name);
}
Reply app_identifier(std::string_view, const Json&, const BuiltinEnv& env, const CommandContext&) {
  return nlohmann::ordered_json(env.config.identifier);
}
Reply shell_version(std::string_view, const Json&, const BuiltinEnv&, const CommandContext&) {
  // A constant of its own, independent of the configured version that app_version returns.
  return nlohmann::ordered_json("1.0.0");
}

// Listeners live in the page; the back end only has to admit the call.
Reply event_admitted(std::string_view, const Json&, const BuiltinEnv&, const CommandContext&) { return null_reply(); }

Reply open_url(std::string_view, const Json& args, const BuiltinEnv& env, const CommandContext&) {
  const auto url = args.find("url");
  if (url == args.end() || !url->is_string()) return fail("open_url needs a text `url`");
  // Being allowed to call open_url is not enough: the address itself must be permitted too. This
  // runs before the plug-in check, so a refused address gets the same answer whether or not an
  // opener exists.
  if (!env.permissions.opener_url_allowed(url->get<std::string>()))
    return fail("Not allowed to open url " + url->get<std::string>());
  if (!env.plugins.open_url) return unsupported("opener", "open_url");
  return env.plugins.open_url(url->get<std::string>());
}

Reply restart(std::string_view, const Json&, const BuiltinEnv& env, const CommandContext&) {
  if (!env.plugins.restart) return unsupported("process", "restart");
  return env.plugins.restart();
}

// Every command of the group goes to its plug-in.
Reply notification(std::string_view cmd, const Json& args, const BuiltinEnv& env, const CommandContext&) {
  // The table's wildcard leads here, so `cmd` may be any permitted name; telling known commands
  // from unknown ones is left to the plug-in.
  if (!env.plugins.notification) return unsupported("notification", cmd);
  return env.plugins.notification(cmd, args);
}
Reply updater(std::string_view cmd, const Json&, const BuiltinEnv& env, const CommandContext&) {
  if (!env.plugins.updater) return unsupported("updater", cmd);
  // A returned Reply cannot wait for the plug-in's callback. The overload with a reply goes to the
  // plug-in directly, so this text is for callers of the returning overload.
  return fail("updater." + std::string(cmd) + " answers later: call it with a reply");
}

using W = WindowControl;

// "group|command", or "group|*" for a plug-in that takes every command of its group.
const std::unordered_map<std::string_view, Builtin>& builtin_table() {
  // Built once, on first use. The keys are views, which is sound because they point at string
  // literals that last as long as the program; a key made from a temporary string would dangle.
  static const std::unordered_map<std::string_view, Builtin> kTable{
      {"window|minimize", act<&W::minimize>},
      {"window|maximize", act<&W::maximize>},
      {"window|unmaximize", act<&W::unmaximize>},
      {"window|toggle_maximize", toggle_maximize},
      {"window|internal_toggle_maximize", toggle_maximize},
      {"window|close", act<&W::close>},
      {"window|start_dragging", act<&W::start_dragging>},
      {"window|request_user_attention", act<&W::request_user_attention>},
      {"window|set_fullscreen", set_fullscreen},
      {"window|set_size", set_size},
      {"window|is_maximized", ask<&W::is_maximized>},
      {"window|is_minimized", ask<&W::is_minimized>},
      {"window|is_fullscreen", ask<&W::is_fullscreen>},
      {"window|is_focused", ask<&W::is_focused>},
      {"window|is_visible", ask<&W::is_visible>},
      {"window|is_decorated", is_decorated},
      {"window|is_resizable", is_resizable},
      {"window|is_maximizable", constant<true>},
      {"window|is_minimizable", constant<true>},
      {"window|is_closable", constant<true>},
      {"window|is_enabled", constant<true>},
      {"window|is_always_on_top", constant<false>},
      {"window|inner_size", inner_size},
      {"window|outer_size", outer_size},
      {"window|outer_position", position},
      {"window|inner_position", position},
      {"window|scale_factor", ask<&W::scale_factor>},
      {"window|title", ask<&W::title>},
      {"window|theme", ask<&W::theme>},
      {"window|get_all_windows", all_windows},
      {"app|version", app_version},
      {"app|name", app_name},
      {"app|identifier", app_identifier},
      {"app|shell_version", shell_version},
      {"app|supports_multiple_windows", constant<false>},
      {"event|listen", event_admitted},
      {"event|unlisten", event_admitted},
      {"opener|open_url", open_url},
      {"process|restart", restart},
      {"notification|*", notification},
      {"updater|*", updater},
  };
  return kTable;
}

}  // namespace

Reply call_builtin(std::string_view name, const nlohmann::json& args, const BuiltinEnv& env,
                   const CommandContext& ctx) {
  // For "window|set_size" the bar is at 6, giving "window" and "set_size". Without a bar, `find`
  // gives npos and npos + 1 wraps to 0, so group and command both become the whole name.
  const auto bar = name.find('|');
  const std::string_view group = name.substr(0, bar);
  const std::string_view cmd = name.substr(bar + 1);
  // Checked before the lookup, so a command that is not permitted is answered "not allowed"
  // whether or not the table knows it.
  if (!env.permissions.allows(group, cmd, env.window_label, env.local_content))
    return fail(std::string(group) + "." + std::string(cmd) + " not allowed");
  static const nlohmann::json kEmpty = nlohmann::json::object();
  // Handlers may rely on an object: null or an array becomes an empty one, and a handler that
  // needs an argument then refuses with its own message.
  const nlohmann::json& obj = args.is_object() ? args : kEmpty;
  const auto& table = builtin_table();
  auto it = table.find(name);
  // "notification|show" has no entry of its own and falls back to "notification|*"; an unlisted
  // window command finds no wildcard either and ends as unsupported.
  if (it == table.end()) it = table.find(std::string(group) + "|*");
  if (it == table.end()) return unsupported(group, cmd);
  // An exception from a handler or a plug-in it calls becomes a failed Reply here instead of
  // reaching the caller.
  try {
    return it->second(cmd, obj, env, ctx);
  } catch (...) {
    return fail(failure_of_exception(name, std::current_exception()));
  }
}

void call_builtin(std::string_view name, const nlohmann::json& args, const BuiltinEnv& env, const CommandContext& ctx,
                  BuiltinReply reply) {
  const auto bar = name.find('|');
  const std::string_view group = name.substr(0, bar);
  const std::string_view cmd = name.substr(bar + 1);
  // The page closes an update it no longer wants by its resource id, and the
  // updater's ids are the only resources there are.
  const bool to_updater = group == "updater" || name == "resources|close";
  // If the plug-in is missing or permission is denied, the call drops to the last line, where
  // call_builtin words the refusal. On this path `args` goes on unchanged, without the replacement
  // of non-objects.
  if (to_updater && env.plugins.updater && env.permissions.allows(group, cmd, env.window_label, env.local_content)) {
    try {
      // `reply` is passed without being moved because the catch below still needs it to report a
      // throw.
      env.plugins.updater(cmd, args, ctx, reply);
    } catch (...) {
      reply(fail(failure_of_exception(name, std::current_exception())));
    }
    // Leaving here keeps the table path from sending a second answer for the same call.
    return;
  }
  reply(call_builtin(name, args, env, ctx));
}

}  // namespace morvane
