// The chat console's two platform commands.
#include "build_config.hpp"
#include "commands/kick_platform.hpp"
#include "lib/handlers.hpp"

namespace morvane::handlers {

CommandResult get_user_info(const Args& args, const CommandContext&) {
  auto record = kick::get_user_info(build::kSite, args.at("username").get<std::string>());
  if (auto* f = std::get_if<kick::Failure>(&record)) return CommandResult::fail(f->text);
  return CommandResult::ok(std::get<nlohmann::json>(record));
}

CommandResult kick_realtime_anahtar(const Args&, const CommandContext&) {
  auto key = kick::kick_realtime_anahtar(kick::default_realtime_sources());
  if (auto* f = std::get_if<kick::Failure>(&key)) return CommandResult::fail(f->text);
  return CommandResult::ok(std::get<kick::RealtimeKey>(key).to_json());
}

}  // namespace morvane::handlers
