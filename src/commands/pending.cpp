/*
 * Answers each of these handlers with a failed reply built by one helper, which puts the handler's
 * name after a fixed Turkish message.
 */
#include "commands/pending.hpp"

namespace morvane::handlers {
namespace {
// The parameters above the helper stay unnamed because no body reads them: a call ends here
// whatever it was given.
Reply pending(const char* name) { return fail(std::string("Bu komut henüz hazır değil: ") + name); }
}  // namespace

Reply ai_anahtar_kaydet(std::string, std::string) { return pending("ai_anahtar_kaydet"); }
Reply ai_anahtar_var() { return pending("ai_anahtar_var"); }
Reply call_ollama(const nlohmann::json&) { return pending("call_ollama"); }
Reply call_ollama_generate(const nlohmann::json&) { return pending("call_ollama_generate"); }
Reply check_ollama_status() { return pending("check_ollama_status"); }
Reply call_custom_ai(const nlohmann::json&) { return pending("call_custom_ai"); }
Reply fetch_turkey_trends(std::optional<std::string>, std::optional<std::string>) {
  return pending("fetch_turkey_trends");
}

}  // namespace morvane::handlers
