#pragma once
// Commands whose bodies are not built yet; each answers a clear error. When a
// command gets its real body (in its own file), its line here and in
// pending.cpp goes away.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/command.hpp"

namespace morvane::handlers {

Reply pull_ollama_model(const CommandContext& ctx, std::string model);
Reply download_ollama(const CommandContext& ctx);
Reply install_ollama();

}  // namespace morvane::handlers
