#pragma once
// Whether the web view composites its layers with the GPU.
#include <string_view>

typedef struct _WebKitSettings WebKitSettings;

namespace morvane {

enum class Compositing { Accelerated, Off };

// The machine's side of the choice, read once at start-up.
struct RenderHost {
  const char* override_env;       // MORVANE_COMPOSITING: "on", "off" or unset/"auto"
  const char* libgl_software_env;  // LIBGL_ALWAYS_SOFTWARE
  bool render_node;                // a DRM render node (/dev/dri/renderD*) can be opened
};

// Accelerated compositing pays only with a GPU behind it: with a software GL
// renderer (llvmpipe in VMs, remote desktops, Xvfb) every composited frame is
// drawn twice on the CPU, so it is turned off there. The override wins.
Compositing choose_compositing(const RenderHost& host);

// Turns compositing off in `settings` when this machine's choice is Off
// (MORVANE_COMPOSITING, LIBGL_ALWAYS_SOFTWARE, the render nodes); with a GPU
// the engine's own default stays.
void apply_compositing(WebKitSettings* settings);

}  // namespace morvane
