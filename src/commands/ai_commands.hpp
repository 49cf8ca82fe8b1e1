#pragma once
// The AI assistant's commands, in the form of the command table.
#include <optional>
#include <string>

#include "commands/ai_custom.hpp"
#include "commands/ai_ollama.hpp"
#include "lib/command.hpp"

namespace morvane::handlers {

Reply ai_anahtar_kaydet(std::string anahtar, std::string endpoint);
Reply ai_anahtar_var();
Reply call_ollama(ai::OllamaRequest payload);
Reply call_ollama_generate(ai::OllamaGenerateRequest payload);
Reply check_ollama_status();
Reply call_custom_ai(ai::CustomAiRequest req);
Reply fetch_turkey_trends(std::optional<std::string> query, std::optional<std::string> timeframe);

}  // namespace morvane::handlers
