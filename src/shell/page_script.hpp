#pragma once
#include <string>

namespace morvane {

// The script the shell puts into the app's top-level page before the page's own
// scripts: the invoke bridge (each call carries `token`, which only this
// page's closure knows, so frames of other origins get nothing), event
// delivery, the title bar's drag region and the opener's link-click rule.
std::string page_script(const std::string& token);

// The script world of the program's own that holds the bridge's message
// handlers. Only the relay below runs in it, in the top frame alone: no
// frame, and no script of the page's own world, can post to the handlers.
inline constexpr const char* kBridgeWorld = "morvane-bridge";
inline constexpr const char* kCallHandler = "morvane";
inline constexpr const char* kLookHandler = "morvaneLook";

// The relay, run in kBridgeWorld: it takes the page script's messages (an
// event on the top window, in the same turn), refuses any that is not a text
// or is larger than the bridge reads (counted in the UTF-8 bytes the back end
// gets) before anything is copied out of the page's process, and posts the
// rest to the handlers.
std::string relay_script();

}  // namespace morvane
