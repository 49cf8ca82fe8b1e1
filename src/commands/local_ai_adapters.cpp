// The local AI set-up commands in the dispatcher's present handler form.
// Each line only unpacks the arguments and turns the Result into a reply.
#include "commands/ollama_install.hpp"
#include "commands/ollama_pull.hpp"
#include "lib/handlers.hpp"

namespace morvane::handlers {
namespace {
CommandResult reply(const Result<nlohmann::ordered_json>& r) {
  return r ? CommandResult::ok(r.value()) : CommandResult::fail(r.error());
}
}  // namespace

CommandResult pull_ollama_model(const Args& args, const CommandContext& ctx) {
  return reply(pull_ollama_model(ctx, args.at("model").get<std::string>()));
}
CommandResult download_ollama(const Args&, const CommandContext& ctx) { return reply(download_ollama(ctx)); }
CommandResult install_ollama(const Args&, const CommandContext& ctx) { return reply(install_ollama(ctx)); }

}  // namespace morvane::handlers
