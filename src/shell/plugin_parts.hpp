#pragma once
// The pieces of the shell's plug-ins, apart from the GTK glue so they can be
// tested on their own.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/command.hpp"
#include "lib/permissions.hpp"

namespace morvane::plugin {

// ---- URL opener -------------------------------------------------------------

// The opener's own check, on top of the permission table's scope: an http(s),
// mailto or tel address without control characters.
bool url_openable(std::string_view url, const CommandPermissions& permissions);

// Hands `url` to the system's default handler: `opener` (found through PATH)
// is started with the address as its only argument, without a shell.
Reply open_url(const std::string& url, const CommandPermissions& permissions,
                       const std::string& opener = "xdg-open");

// ---- desktop notifications ------------------------------------------------------

// Shows one notification; answers the error text, or nothing when it was shown.
using NotificationSink = std::function<std::optional<std::string>(const std::string& title, const std::string& body)>;

// Escapes the characters that the notification markup gives a meaning (&, <, >).
std::string escape_notification_text(std::string_view text);

// The notification commands the page uses: permission state and request
// (always granted), and `notify`/`show` with `options.title` and `options.body`.
Reply notification_command(std::string_view command, const nlohmann::json& args, const NotificationSink& show);

// The libnotify sink, registered under the application's identifier.
NotificationSink libnotify_sink(std::string app_name);

// ---- process restart -------------------------------------------------------------

struct ExecTarget {
  std::string path;
  std::vector<std::string> argv;
};

// This program again, with the arguments it was started with.
ExecTarget self_exec_target();

// Notes `target` as the program to start once the event loop has ended, then
// asks the event loop to stop (`quit_loop`).
Reply request_restart(ExecTarget target, const std::function<void()>& quit_loop);

// Starts the noted program, if any, as a new process (this one then ends
// normally). Called after the event loop has returned.
void start_pending_restart();

}  // namespace morvane::plugin
