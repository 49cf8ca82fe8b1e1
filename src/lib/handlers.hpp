#pragma once
// The handlers of the 21 commands. Arguments arrive already checked by the
// dispatcher: required texts are strings, optional texts are strings or absent,
// record arguments are objects (their fields are the handler's to check).
#include <nlohmann/json.hpp>

#include "lib/command.hpp"

namespace morvane::handlers {
using Args = nlohmann::json;

// chat
CommandResult get_user_info(const Args&, const CommandContext&);
CommandResult kick_realtime_anahtar(const Args&, const CommandContext&);
// account service
CommandResult morvane_istek(const Args&, const CommandContext&);
CommandResult morvane_oturum_durumu(const Args&, const CommandContext&);
CommandResult morvane_oturum_kaydet(const Args&, const CommandContext&);
CommandResult morvane_oturum_yenile(const Args&, const CommandContext&);
CommandResult morvane_cikis(const Args&, const CommandContext&);
CommandResult morvane_kod_uret(const Args&, const CommandContext&);
CommandResult morvane_kod_kaydet(const Args&, const CommandContext&);
CommandResult morvane_eslesme_adresi(const Args&, const CommandContext&);
CommandResult morvane_eslesme_yokla(const Args&, const CommandContext&);
// AI
CommandResult ai_anahtar_kaydet(const Args&, const CommandContext&);
CommandResult ai_anahtar_var(const Args&, const CommandContext&);
CommandResult call_ollama(const Args&, const CommandContext&);
CommandResult call_ollama_generate(const Args&, const CommandContext&);
CommandResult check_ollama_status(const Args&, const CommandContext&);
CommandResult pull_ollama_model(const Args&, const CommandContext&);
CommandResult download_ollama(const Args&, const CommandContext&);
CommandResult install_ollama(const Args&, const CommandContext&);
CommandResult call_custom_ai(const Args&, const CommandContext&);
CommandResult fetch_turkey_trends(const Args&, const CommandContext&);

}  // namespace morvane::handlers
