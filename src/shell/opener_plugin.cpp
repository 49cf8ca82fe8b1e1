// URL opener: addresses from the page go to the system's default handler.
#include <glib.h>

#include <array>

#include "lib/gerror.hpp"
#include "shell/plugin_parts.hpp"

namespace morvane::plugin {

bool url_openable(std::string_view url, const CommandPermissions& permissions) {
  // The scheme rule is the permission table's URL scope.
  if (!permissions.opener_url_allowed(url)) return false;
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

Reply open_url(const std::string& url, const CommandPermissions& permissions, const std::string& opener) {
  if (!url_openable(url, permissions)) return fail("Not allowed to open url " + url);
  // An argument vector, never a command line: the address cannot become a
  // second argument or shell syntax.
  std::array<gchar*, 3> argv{const_cast<gchar*>(opener.c_str()), const_cast<gchar*>(url.c_str()), nullptr};
  g_autoptr(GError) error = nullptr;
  const auto flags =
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, &error)) {
    return failure_of(error, "adresi açacak sistem programı başlatılamadı");
  }
  return null_reply();
}

}  // namespace morvane::plugin
