// URL opener: addresses from the page go to the system's default handler.
#include <glib.h>

#include <array>
#include <cctype>

#include "shell/plugin_parts.hpp"

namespace morvane::plugin {
namespace {

bool starts_with_icase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

bool url_openable(std::string_view url, const CommandPermissions& permissions) {
  if (!permissions.opener_url_allowed(url)) return false;
  static constexpr std::array<std::string_view, 4> kSchemes{"http://", "https://", "mailto:", "tel:"};
  bool scheme = false;
  for (auto s : kSchemes) scheme = scheme || starts_with_icase(url, s);
  if (!scheme) return false;
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

CommandResult open_url(const std::string& url, const CommandPermissions& permissions, const std::string& opener) {
  if (!url_openable(url, permissions)) return CommandResult::fail("Not allowed to open url " + url);
  // An argument vector, never a command line: the address cannot become a
  // second argument or shell syntax.
  std::array<gchar*, 3> argv{const_cast<gchar*>(opener.c_str()), const_cast<gchar*>(url.c_str()), nullptr};
  GError* error = nullptr;
  const auto flags =
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, &error)) {
    std::string text = error ? error->message : "the system's URL opener could not be started";
    g_clear_error(&error);
    return CommandResult::fail(text);
  }
  return CommandResult::null();
}

}  // namespace morvane::plugin
