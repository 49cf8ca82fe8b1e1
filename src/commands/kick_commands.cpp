/*
 * Forwards two commands to the kick namespace and turns the results into replies: failures pass
 * through unchanged, and a realtime key is first written as JSON.
 */
#include "commands/kick_commands.hpp"

#include "commands/kick_platform.hpp"

namespace morvane::handlers {

Reply get_user_info(const kick::ChannelLookup& lookup, std::string username) {
  auto record = kick::get_user_info(lookup.site, username, lookup.timeout_ms);
  if (!record) return record.failure();
  return std::move(record).value();
}

Reply kick_realtime_anahtar(const kick::RealtimeSources& sources) {
  auto key = kick::kick_realtime_anahtar(sources);
  if (!key) return key.failure();
  return key->to_json();
}

}  // namespace morvane::handlers
