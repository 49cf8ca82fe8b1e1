#pragma once
// The shell's built-in commands (`group|command`), called by the page through
// the same bridge as the program's own commands, but only when the permission
// table grants them to the calling window.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "lib/app_config.hpp"
#include "lib/command.hpp"
#include "lib/permissions.hpp"

namespace morvane {

// What the window commands act on; the WebKitGTK shell implements it.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual bool is_maximized() = 0;
  virtual bool is_minimized() = 0;
  virtual bool is_fullscreen() = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual bool is_focused() = 0;
  virtual bool is_visible() = 0;
  virtual void request_user_attention() = 0;
  virtual void start_dragging() = 0;
  virtual void close() = 0;
  virtual void set_size(int width, int height) = 0;
  virtual std::pair<int, int> inner_size() = 0;
  virtual std::pair<int, int> outer_size() = 0;
  virtual std::pair<int, int> outer_position() = 0;
  virtual double scale_factor() = 0;
  virtual std::string title() = 0;
  // "dark" or "light": what the desktop's theme setting prefers.
  virtual std::string theme() = 0;
};

// The answer of a built-in that replies later (from any thread).
using BuiltinReply = std::function<void(const Reply&)>;

// The plug-ins' commands. One left empty answers that the feature is not available.
struct Plugins {
  std::function<Reply(const std::string& url)> open_url;
  std::function<Reply(std::string_view command, const nlohmann::json& args)> notification;
  std::function<Reply()> restart;
  // Self-update waits on the network: it answers through the reply, later.
  std::function<void(std::string_view command, const nlohmann::json& args, const CommandContext&, BuiltinReply)> updater;
};

struct BuiltinEnv {
  const AppConfig& config;
  const CommandPermissions& permissions;
  WindowControl& window;
  const Plugins& plugins;
  std::string window_label = "main";
  bool local_content = true;
};

// True when `name` names a built-in command ("group|command").
inline bool is_builtin_name(std::string_view name) { return name.find('|') != std::string_view::npos; }

// Checks the grant, then runs the built-in on the calling (main) thread.
Reply call_builtin(std::string_view name, const nlohmann::json& args, const BuiltinEnv& env,
                           const CommandContext& ctx);

// The same, for every built-in including those that answer later: `reply`
// is called exactly once, at once or from another thread.
void call_builtin(std::string_view name, const nlohmann::json& args, const BuiltinEnv& env, const CommandContext& ctx,
                  BuiltinReply reply);

}  // namespace morvane
