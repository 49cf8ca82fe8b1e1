#include "shell/builtins.hpp"

namespace morvane {
namespace {

CommandResult unsupported(std::string_view group, std::string_view command) {
  return CommandResult::fail(std::string(group) + "." + std::string(command) + " is not supported on this platform");
}

CommandResult size_json(std::pair<int, int> s) { return CommandResult::ok(nlohmann::ordered_json{{"width", s.first}, {"height", s.second}}); }

CommandResult window_command(std::string_view cmd, const nlohmann::json& args, WindowControl& w) {
  auto done = [] { return CommandResult::null(); };
  if (cmd == "minimize") return w.minimize(), done();
  if (cmd == "maximize") return w.maximize(), done();
  if (cmd == "unmaximize") return w.unmaximize(), done();
  if (cmd == "toggle_maximize" || cmd == "internal_toggle_maximize")
    return (w.is_maximized() ? w.unmaximize() : w.maximize()), done();
  if (cmd == "close") return w.close(), done();
  if (cmd == "start_dragging") return w.start_dragging(), done();
  if (cmd == "request_user_attention") return w.request_user_attention(), done();
  if (cmd == "set_fullscreen") {
    auto v = args.find("value");
    if (v == args.end() || !v->is_boolean()) return CommandResult::fail("set_fullscreen needs a boolean `value`");
    return w.set_fullscreen(v->get<bool>()), done();
  }
  if (cmd == "set_size") {
    auto v = args.find("value");
    if (v == args.end() || !v->is_object() || !(*v)["width"].is_number() || !(*v)["height"].is_number())
      return CommandResult::fail("set_size needs a `value` with width and height");
    return w.set_size((*v)["width"].get<int>(), (*v)["height"].get<int>()), done();
  }
  if (cmd == "is_maximized") return CommandResult::ok(nlohmann::json(w.is_maximized()));
  if (cmd == "is_minimized") return CommandResult::ok(nlohmann::json(w.is_minimized()));
  if (cmd == "is_fullscreen") return CommandResult::ok(nlohmann::json(w.is_fullscreen()));
  if (cmd == "is_focused") return CommandResult::ok(nlohmann::json(w.is_focused()));
  if (cmd == "is_visible") return CommandResult::ok(nlohmann::json(w.is_visible()));
  if (cmd == "is_decorated") return CommandResult::ok(nlohmann::json(false));
  if (cmd == "is_resizable" || cmd == "is_maximizable" || cmd == "is_minimizable" || cmd == "is_closable" ||
      cmd == "is_enabled")
    return CommandResult::ok(nlohmann::json(true));
  if (cmd == "is_always_on_top") return CommandResult::ok(nlohmann::json(false));
  if (cmd == "inner_size") return size_json(w.inner_size());
  if (cmd == "outer_size") return size_json(w.outer_size());
  if (cmd == "outer_position" || cmd == "inner_position") {
    auto p = w.outer_position();
    return CommandResult::ok(nlohmann::ordered_json{{"x", p.first}, {"y", p.second}});
  }
  if (cmd == "scale_factor") return CommandResult::ok(nlohmann::json(w.scale_factor()));
  if (cmd == "title") return CommandResult::ok(nlohmann::json(w.title()));
  if (cmd == "theme") return CommandResult::ok(nlohmann::json("dark"));
  if (cmd == "get_all_windows") return CommandResult::ok(nlohmann::json::array({"main"}));
  return unsupported("window", cmd);
}

CommandResult app_command(std::string_view cmd, const AppConfig& c) {
  if (cmd == "version") return CommandResult::ok(nlohmann::json(c.version));
  if (cmd == "name") return CommandResult::ok(nlohmann::json(c.product_name));
  if (cmd == "identifier") return CommandResult::ok(nlohmann::json(c.identifier));
  if (cmd == "shell_version") return CommandResult::ok(nlohmann::json("1.0.0"));
  if (cmd == "supports_multiple_windows") return CommandResult::ok(nlohmann::json(false));
  return unsupported("app", cmd);
}

}  // namespace

CommandResult call_builtin(std::string_view name, const nlohmann::json& args, const BuiltinEnv& env,
                           const CommandContext&) {
  const auto bar = name.find('|');
  const std::string_view group = name.substr(0, bar);
  const std::string_view cmd = name.substr(bar + 1);
  if (!env.permissions.allows(group, cmd, env.window_label, env.local_content))
    return CommandResult::fail(std::string(group) + "." + std::string(cmd) + " not allowed");

  if (group == "window") return window_command(cmd, args, env.window);
  if (group == "app") return app_command(cmd, env.config);
  if (group == "event") {
    // Listeners live in the page; the back end only has to admit the call.
    if (cmd == "listen" || cmd == "unlisten") return CommandResult::null();
    return unsupported(group, cmd);
  }
  if (group == "opener" && cmd == "open_url") {
    auto url = args.find("url");
    if (url == args.end() || !url->is_string()) return CommandResult::fail("open_url needs a text `url`");
    if (!env.permissions.opener_url_allowed(url->get<std::string>()))
      return CommandResult::fail("Not allowed to open url " + url->get<std::string>());
    if (!env.plugins.open_url) return unsupported(group, cmd);
    return env.plugins.open_url(url->get<std::string>());
  }
  if (group == "notification") {
    if (!env.plugins.notification) return unsupported(group, cmd);
    return env.plugins.notification(cmd, args);
  }
  if (group == "process" && cmd == "restart") {
    if (!env.plugins.restart) return unsupported(group, cmd);
    return env.plugins.restart();
  }
  if (group == "updater") {
    if (!env.plugins.updater) return unsupported(group, cmd);
    return CommandResult::fail("updater." + std::string(cmd) + " answers later: call it with a reply");
  }
  return unsupported(group, cmd);
}

void call_builtin(std::string_view name, const nlohmann::json& args, const BuiltinEnv& env, const CommandContext& ctx,
                  BuiltinReply reply) {
  const auto bar = name.find('|');
  const std::string_view group = name.substr(0, bar);
  const std::string_view cmd = name.substr(bar + 1);
  if (group == "updater" && env.plugins.updater && env.permissions.allows(group, cmd, env.window_label, env.local_content)) {
    env.plugins.updater(cmd, args, ctx, std::move(reply));
    return;
  }
  reply(call_builtin(name, args, env, ctx));
}

}  // namespace morvane
