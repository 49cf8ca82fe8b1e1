// One line per command: name, mode and argument keys; the argument types and
// the state a handler works with come from its parameters.
#include "app/command_table.hpp"

#include <chrono>
#include <vector>

#include "commands/ai_commands.hpp"
#include "commands/ai_custom.hpp"
#include "commands/ai_news.hpp"
#include "commands/ai_ollama.hpp"
#include "commands/kick_commands.hpp"
#include "commands/kick_platform.hpp"
#include "commands/ollama_install.hpp"
#include "commands/ollama_pull.hpp"
#include "morvane/commands.hpp"
#include "morvane/session.hpp"
#include "os/credentials.hpp"

namespace morvane {
namespace {

namespace h = handlers;
namespace acc = account;

// The credential-store commands run off the window's thread and answer within
// the store's own bound even when the store does not (a locked keyring waiting
// on its prompt, a Secret Service that never starts): each then gives its own
// answer for a store it cannot open. Those that read the store before a
// request wait for the store in the same lane and bound, then leave it.
constexpr auto kKeyringWait = credentials::kWait;

Reply keyring_unopened() { return credentials::unopened(credentials::unanswered()); }
Reply not_logged_in() { return account::login_status(std::nullopt); }
Reply no_ai_key() { return nlohmann::ordered_json(false); }

const std::vector<CommandSpec>& table() {
  static const std::vector<CommandSpec> kCommands{
      command<&h::get_user_info>("get_user_info", Async, {"username"}),
      command<&h::kick_realtime_anahtar>("kick_realtime_anahtar", Async),
      command<&acc::istek>("morvane_istek", Async, {"yol", "yontem", "govde"})
          .bounded_wait_first(kKeyringWait, keyring_unopened),
      command<&acc::oturum_durumu>("morvane_oturum_durumu", Sync)
          .off_main_thread(kKeyringWait, not_logged_in),
      command<&acc::oturum_kaydet>("morvane_oturum_kaydet", Sync, {"oturum"})
          .off_main_thread(kKeyringWait, keyring_unopened),
      command<&acc::oturum_yenile>("morvane_oturum_yenile", Async)
          .bounded_wait_first(kKeyringWait, keyring_unopened),
      command<&acc::cikis>("morvane_cikis", Sync)
          .off_main_thread(kKeyringWait, keyring_unopened),
      command<&h::morvane_kod_uret>("morvane_kod_uret", Sync),
      command<&acc::kod_kaydet>("morvane_kod_kaydet", Async, {"kod"}),
      command<&h::morvane_eslesme_adresi>("morvane_eslesme_adresi", Sync, {"kod"}),
      command<&acc::eslesme_yokla>("morvane_eslesme_yokla", Async, {"kod"}),
      command<&h::ai_anahtar_kaydet>("ai_anahtar_kaydet", Sync, {"anahtar", "endpoint"})
          .off_main_thread(kKeyringWait, keyring_unopened),
      command<&h::ai_anahtar_var>("ai_anahtar_var", Sync)
          .off_main_thread(kKeyringWait, no_ai_key),
      command<&ai::call_ollama>("call_ollama", Async, {"payload"}),
      command<&ai::call_ollama_generate>("call_ollama_generate", Async, {"payload"}),
      command<&ai::check_ollama_status>("check_ollama_status", Async),
      command<&h::pull_ollama_model>("pull_ollama_model", Async, {"model"}),
      command<&h::download_ollama>("download_ollama", Async),
      command<&h::install_ollama>("install_ollama", Sync),
      command<&ai::call_custom_ai>("call_custom_ai", Async, {"req"})
          .bounded_wait_first(kKeyringWait, keyring_unopened),
      command<&ai::fetch_turkey_trends>("fetch_turkey_trends", Async, {"query", "timeframe"}),
  };
  return kCommands;
}

}  // namespace

std::span<const CommandSpec> command_table() { return table(); }

const CommandSpec* find_command(std::string_view name) { return find_command(command_table(), name); }

std::shared_ptr<const CommandState> program_state() {
  static const std::shared_ptr<const CommandState> kState = [] {
    auto state = std::make_shared<CommandState>();
    state->add(acc::default_env())
        .add(kick::default_channel_lookup())
        .add(kick::default_realtime_sources())
        .add(ai::default_ollama_env())
        .add(ai::CustomAiEnv{})
        .add(ai::default_news_env())
        .add(ollama::default_pull_env())
        // One installer for the program: the download it checked is the one it installs.
        .add(ollama::Installer(ollama::default_install_settings()));
    return state;
  }();
  return kState;
}

bool command_dispatcher(CommandRequest request, const TaskSpawner& spawn) {
  request.context.state = program_state();
  return command_dispatcher(command_table(), std::move(request), spawn);
}

}  // namespace morvane
