#pragma once
// Commands whose bodies are not built yet; each answers a clear error. When a
// command gets its real body (in its own file), its line here and in
// pending.cpp goes away.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/command.hpp"

namespace morvane::handlers {

Reply ai_anahtar_kaydet(std::string anahtar, std::string endpoint);
Reply ai_anahtar_var();
Reply call_ollama(const nlohmann::json& payload);
Reply call_ollama_generate(const nlohmann::json& payload);
Reply check_ollama_status();
Reply call_custom_ai(const nlohmann::json& req);
Reply fetch_turkey_trends(std::optional<std::string> query, std::optional<std::string> timeframe);

}  // namespace morvane::handlers
