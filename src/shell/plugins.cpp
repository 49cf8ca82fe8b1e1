#include "shell/plugins.hpp"

namespace morvane {

// Plug-ins that are not built yet stay empty: their commands answer that the
// feature is not available on this platform.
Plugins make_plugins(const AppConfig&) { return Plugins{}; }

}  // namespace morvane
