#pragma once
// The chat console's two platform commands.
#include <string>

#include "lib/command.hpp"

namespace morvane::handlers {

Reply get_user_info(std::string username);
Reply kick_realtime_anahtar();

}  // namespace morvane::handlers
