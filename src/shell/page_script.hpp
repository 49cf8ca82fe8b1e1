#pragma once
#include <string>

namespace morvane {

// The script the shell puts into the app's top-level page before the page's own
// scripts: the invoke bridge (each call carries `token`, which only this
// page's closure knows, so frames of other origins get nothing), event
// delivery, the title bar's drag region and the opener's link-click rule.
std::string page_script(const std::string& token);

}  // namespace morvane
