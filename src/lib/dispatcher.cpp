#include "lib/dispatcher.hpp"

#include <array>
#include <memory>

#include "lib/handlers.hpp"

namespace morvane {
namespace {

using enum CommandMode;
using enum ArgKind;

constexpr std::array<ArgSpec, 0> kNone{};
constexpr std::array kUsername{ArgSpec{"username", Text, true}};
constexpr std::array kIstek{ArgSpec{"yol", Text, true}, ArgSpec{"yontem", Text, false},
                            ArgSpec{"govde", Text, false}};
constexpr std::array kOturum{ArgSpec{"oturum", Text, true}};
constexpr std::array kKod{ArgSpec{"kod", Text, true}};
constexpr std::array kAnahtar{ArgSpec{"anahtar", Text, true}, ArgSpec{"endpoint", Text, true}};
constexpr std::array kPayload{ArgSpec{"payload", Record, true}};
constexpr std::array kModel{ArgSpec{"model", Text, true}};
constexpr std::array kReq{ArgSpec{"req", Record, true}};
constexpr std::array kTrends{ArgSpec{"query", Text, false}, ArgSpec{"timeframe", Text, false}};

namespace h = handlers;
const std::array<CommandSpec, 21> kCommands{{
    {"get_user_info", Async, kUsername, h::get_user_info},
    {"kick_realtime_anahtar", Async, kNone, h::kick_realtime_anahtar},
    {"morvane_istek", Async, kIstek, h::morvane_istek},
    {"morvane_oturum_durumu", Sync, kNone, h::morvane_oturum_durumu},
    {"morvane_oturum_kaydet", Sync, kOturum, h::morvane_oturum_kaydet},
    {"morvane_oturum_yenile", Async, kNone, h::morvane_oturum_yenile},
    {"morvane_cikis", Sync, kNone, h::morvane_cikis},
    {"morvane_kod_uret", Sync, kNone, h::morvane_kod_uret},
    {"morvane_kod_kaydet", Async, kKod, h::morvane_kod_kaydet},
    {"morvane_eslesme_adresi", Sync, kKod, h::morvane_eslesme_adresi},
    {"morvane_eslesme_yokla", Async, kKod, h::morvane_eslesme_yokla},
    {"ai_anahtar_kaydet", Sync, kAnahtar, h::ai_anahtar_kaydet},
    {"ai_anahtar_var", Sync, kNone, h::ai_anahtar_var},
    {"call_ollama", Async, kPayload, h::call_ollama},
    {"call_ollama_generate", Async, kPayload, h::call_ollama_generate},
    {"check_ollama_status", Async, kNone, h::check_ollama_status},
    {"pull_ollama_model", Async, kModel, h::pull_ollama_model},
    {"download_ollama", Async, kNone, h::download_ollama},
    {"install_ollama", Sync, kNone, h::install_ollama},
    {"call_custom_ai", Async, kReq, h::call_custom_ai},
    {"fetch_turkey_trends", Async, kTrends, h::fetch_turkey_trends},
}};

CommandResult run_checked(const CommandSpec& spec, const nlohmann::json& args, const CommandContext& ctx) {
  if (auto refusal = check_arguments(spec, args)) return CommandResult::fail(*refusal);
  return spec.handler(args, ctx);
}

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec* find_command(std::string_view name) {
  for (const auto& spec : kCommands)
    if (spec.name == name) return &spec;
  return nullptr;
}

std::optional<std::string> check_arguments(const CommandSpec& spec, const nlohmann::json& args) {
  static const nlohmann::json kEmpty = nlohmann::json::object();
  const nlohmann::json& obj = args.is_object() ? args : kEmpty;
  for (const auto& arg : spec.args) {
    auto it = obj.find(std::string(arg.key));
    const bool absent = it == obj.end();
    // An optional argument that is missing or null counts as absent; a
    // required one given as null is ill-typed, not missing.
    if (absent) {
      if (arg.required) return refusal_missing_key(spec.name, arg.key);
      continue;
    }
    if (!arg.required && it->is_null()) continue;
    const bool fits = arg.kind == ArgKind::Text ? it->is_string() : it->is_object();
    if (!fits)
      return refusal_ill_typed(spec.name, arg.key,
                               describe_type_mismatch(*it, arg.kind == ArgKind::Text ? "a string" : "a map"));
  }
  return std::nullopt;
}

bool command_dispatcher(CommandRequest request, const TaskSpawner& spawn) {
  const CommandSpec* spec = find_command(request.name);
  if (!spec) return false;
  if (spec->mode == CommandMode::Sync) {
    request.reply(run_checked(*spec, request.args, request.context));
    return true;
  }
  auto owned = std::make_shared<CommandRequest>(std::move(request));
  spawn([spec, owned] { owned->reply(run_checked(*spec, owned->args, owned->context)); });
  return true;
}

}  // namespace morvane
