// One line per command: name, mode and argument keys; the argument types come
// from the handler's parameters.
#include "app/command_table.hpp"

#include <chrono>
#include <vector>

#include "commands/ai_commands.hpp"
#include "commands/kick_commands.hpp"
#include "commands/ollama_install.hpp"
#include "commands/ollama_pull.hpp"
#include "morvane/commands.hpp"
#include "morvane/session.hpp"
#include "os/credentials.hpp"

namespace morvane {
namespace {

namespace h = handlers;

// The credential-store commands run off the window's thread and answer within
// the store's own bound even when the store does not (a locked keyring waiting
// on its prompt, a Secret Service that never starts): each then gives its own
// answer for a store it cannot open.
constexpr auto kKeyringWait = credentials::kWait;

Reply keyring_unopened() { return credentials::unopened(credentials::unanswered()); }
Reply not_logged_in() { return account::login_status(std::nullopt); }
Reply no_ai_key() { return nlohmann::ordered_json(false); }

const std::vector<CommandSpec>& table() {
  static const std::vector<CommandSpec> kCommands{
      command<&h::get_user_info>("get_user_info", Async, {"username"}),
      command<&h::kick_realtime_anahtar>("kick_realtime_anahtar", Async),
      command<&h::morvane_istek>("morvane_istek", Async, {"yol", "yontem", "govde"}),
      command<&h::morvane_oturum_durumu>("morvane_oturum_durumu", Sync)
          .off_main_thread(kKeyringWait, not_logged_in),
      command<&h::morvane_oturum_kaydet>("morvane_oturum_kaydet", Sync, {"oturum"})
          .off_main_thread(kKeyringWait, keyring_unopened),
      command<&h::morvane_oturum_yenile>("morvane_oturum_yenile", Async),
      command<&h::morvane_cikis>("morvane_cikis", Sync)
          .off_main_thread(kKeyringWait, keyring_unopened),
      command<&h::morvane_kod_uret>("morvane_kod_uret", Sync),
      command<&h::morvane_kod_kaydet>("morvane_kod_kaydet", Async, {"kod"}),
      command<&h::morvane_eslesme_adresi>("morvane_eslesme_adresi", Sync, {"kod"}),
      command<&h::morvane_eslesme_yokla>("morvane_eslesme_yokla", Async, {"kod"}),
      command<&h::ai_anahtar_kaydet>("ai_anahtar_kaydet", Sync, {"anahtar", "endpoint"})
          .off_main_thread(kKeyringWait, keyring_unopened),
      command<&h::ai_anahtar_var>("ai_anahtar_var", Sync)
          .off_main_thread(kKeyringWait, no_ai_key),
      command<&h::call_ollama>("call_ollama", Async, {"payload"}),
      command<&h::call_ollama_generate>("call_ollama_generate", Async, {"payload"}),
      command<&h::check_ollama_status>("check_ollama_status", Async),
      command<&h::pull_ollama_model>("pull_ollama_model", Async, {"model"}),
      command<&h::download_ollama>("download_ollama", Async),
      command<&h::install_ollama>("install_ollama", Sync),
      command<&h::call_custom_ai>("call_custom_ai", Async, {"req"}),
      command<&h::fetch_turkey_trends>("fetch_turkey_trends", Async, {"query", "timeframe"}),
  };
  return kCommands;
}

}  // namespace

std::span<const CommandSpec> command_table() { return table(); }

const CommandSpec* find_command(std::string_view name) { return find_command(command_table(), name); }

bool command_dispatcher(CommandRequest request, const TaskSpawner& spawn) {
  return command_dispatcher(command_table(), std::move(request), spawn);
}

}  // namespace morvane
