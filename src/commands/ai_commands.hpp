#pragma once
// The AI assistant's commands: the key store's two here; the local AI
// server's, the custom endpoint's and the news feed's are the functions of
// ai_ollama.hpp, ai_custom.hpp and ai_news.hpp, each taking its address and
// time-outs from the call's context.
#include <string>

#include "lib/command.hpp"

namespace morvane::handlers {

Reply ai_anahtar_kaydet(std::string anahtar, std::string endpoint);
Reply ai_anahtar_var();

}  // namespace morvane::handlers
