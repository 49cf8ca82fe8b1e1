#include "morvane/commands.hpp"

#include <glib.h>

#include "lib/handlers.hpp"
#include "morvane/request.hpp"
#include "morvane/service.hpp"

namespace morvane::account {
namespace {

std::optional<std::string> optional_text(const nlohmann::json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Empty once Unicode white space is trimmed from both ends.
bool is_blank(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (!g_unichar_isspace(c) && c != 0x0B && c != 0x85) return false;
  }
  return true;
}

}  // namespace

CommandResult istek(const Env& env, const nlohmann::json& args) {
  const std::string yol = args.value("yol", std::string());
  Answer answer = service_request(env, yol, optional_text(args, "yontem"), optional_text(args, "govde"));
  if (!answer.ok()) return CommandResult::fail(answer.error);
  return CommandResult::ok(*answer.value);
}

CommandResult oturum_durumu(const Env& env) { return CommandResult::ok(login_status(load_session(env).token)); }

CommandResult oturum_kaydet(const Env& env, const std::string& oturum) {
  if (is_blank(oturum)) return CommandResult::fail("Boş oturum");
  // It will travel in the Cookie header: only token characters are taken.
  if (!is_token(oturum)) return CommandResult::fail("Geçersiz oturum");
  if (auto err = save_session(env, oturum)) return CommandResult::fail(*err);
  return CommandResult::ok(login_status(oturum));
}

CommandResult oturum_yenile(const Env& env) {
  std::string sent;
  Answer answer = service_request(env, kPathRefresh, std::string(kMethodRefresh), std::nullopt, &sent);
  if (!answer.ok()) return CommandResult::fail(answer.error);
  const auto it = answer.value->is_object() ? answer.value->find(kFieldSession) : answer.value->end();
  if (it == answer.value->end() || !it->is_string() || !is_token(it->get_ref<const std::string&>()))
    return CommandResult::fail("Sunucu oturum döndürmedi");
  Replaced now = replace_session_if(env, sent, it->get<std::string>());
  if (now.error) return CommandResult::fail(*now.error);
  return CommandResult::ok(login_status(now.token));
}

CommandResult cikis(const Env& env) {
  if (auto err = forget_session(env)) return CommandResult::fail(*err);
  return CommandResult::null();
}

}  // namespace morvane::account

namespace morvane::handlers {
namespace acc = morvane::account;

CommandResult morvane_istek(const Args& args, const CommandContext&) { return acc::istek(acc::default_env(), args); }
CommandResult morvane_oturum_durumu(const Args&, const CommandContext&) {
  return acc::oturum_durumu(acc::default_env());
}
CommandResult morvane_oturum_kaydet(const Args& args, const CommandContext&) {
  return acc::oturum_kaydet(acc::default_env(), args.at("oturum").get<std::string>());
}
CommandResult morvane_oturum_yenile(const Args&, const CommandContext&) {
  return acc::oturum_yenile(acc::default_env());
}
CommandResult morvane_cikis(const Args&, const CommandContext&) { return acc::cikis(acc::default_env()); }

}  // namespace morvane::handlers
