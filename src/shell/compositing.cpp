/*
 * Decides whether the web view may composite with the GPU, and changes the settings only when it
 * may not. apply_compositing gathers two environment variables and a probe of the device files,
 * and choose_compositing turns them into a choice without touching the system itself.
 */
#include "shell/compositing.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

namespace morvane {

Compositing choose_compositing(const RenderHost& host) {
  const std::string_view o = host.override_env ? host.override_env : "";
  if (o == "on" || o == "1") return Compositing::Accelerated;
  if (o == "off" || o == "0") return Compositing::Off;
  const std::string_view sw = host.libgl_software_env ? host.libgl_software_env : "";
  // "0", "false" and an empty value count as not set; any other text, even "no", turns compositing
  // off.
  if (!sw.empty() && sw != "0" && sw != "false") return Compositing::Off;
  // Mesa renders on the CPU when no GPU render node can be opened.
  return host.render_node ? Compositing::Accelerated : Compositing::Off;
}

namespace {

// Cheap: a few open() calls, no GL context.
bool render_node_available() {
  // DRM numbers its render nodes from 128, so this tries renderD128 to renderD135. Opening a node
  // also rules out one that exists but that this user may not access.
  for (int i = 128; i < 136; ++i) {
    const std::string path = "/dev/dri/renderD" + std::to_string(i);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

}  // namespace

void apply_compositing(WebKitSettings* settings) {
  const RenderHost host{std::getenv("MORVANE_COMPOSITING"), std::getenv("LIBGL_ALWAYS_SOFTWARE"), render_node_available()};
  if (choose_compositing(host) == Compositing::Off)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace morvane

