// Commands whose bodies are not built yet answer a clear error. When a
// command gets its real body (in its own file), its line here goes away.
#include "lib/handlers.hpp"

namespace morvane::handlers {
namespace {
CommandResult pending(const char* name) { return CommandResult::fail(std::string("Bu komut henüz hazır değil: ") + name); }
}  // namespace

CommandResult ai_anahtar_kaydet(const Args&, const CommandContext&) { return pending("ai_anahtar_kaydet"); }
CommandResult ai_anahtar_var(const Args&, const CommandContext&) { return pending("ai_anahtar_var"); }
CommandResult call_ollama(const Args&, const CommandContext&) { return pending("call_ollama"); }
CommandResult call_ollama_generate(const Args&, const CommandContext&) { return pending("call_ollama_generate"); }
CommandResult check_ollama_status(const Args&, const CommandContext&) { return pending("check_ollama_status"); }
CommandResult call_custom_ai(const Args&, const CommandContext&) { return pending("call_custom_ai"); }
CommandResult fetch_turkey_trends(const Args&, const CommandContext&) { return pending("fetch_turkey_trends"); }

}  // namespace morvane::handlers
