#pragma once
// The chat console's two platform commands.
#include <string>

#include "commands/kick_platform.hpp"
#include "lib/command.hpp"

namespace morvane::handlers {

Reply get_user_info(const kick::ChannelLookup& lookup, std::string username);
Reply kick_realtime_anahtar(const kick::RealtimeSources& sources);

}  // namespace morvane::handlers
