#include "commands/pending.hpp"

namespace morvane::handlers {
namespace {
Reply pending(const char* name) { return fail(std::string("Bu komut henüz hazır değil: ") + name); }
}  // namespace

Reply pull_ollama_model(const CommandContext&, std::string) { return pending("pull_ollama_model"); }
Reply download_ollama(const CommandContext&) { return pending("download_ollama"); }
Reply install_ollama() { return pending("install_ollama"); }

}  // namespace morvane::handlers
