/*
 * Carries out the account commands by combining the service request, the session store and
 * login_status into a Reply. A failed request, save or removal ends the command with that step's
 * own failure.
 */
#include "morvane/commands.hpp"


#include "lib/text.hpp"
#include "morvane/request.hpp"
#include "morvane/service.hpp"

namespace morvane::account {

Reply istek(const Env& env, const std::string& yol, const std::optional<std::string>& yontem,
            const std::optional<std::string>& govde) {
  auto answer = service_request(env, yol, yontem, govde);
  if (!answer) return answer.failure();
  return std::move(answer).value();
}

Reply oturum_durumu(const Env& env) {
  auto session = load_session(env);
  // A session that cannot be loaded is reported as a status without one, not as a failure.
  return login_status(session ? std::optional<std::string>(*session) : std::nullopt);
}

Reply oturum_kaydet(const Env& env, const std::string& oturum) {
  if (is_blank(oturum)) return fail("Boş oturum");
  // It will travel in the Cookie header: only token characters are taken.
  if (!is_token(oturum)) return fail("Geçersiz oturum");
  if (auto saved = save_session(env, oturum); !saved) return saved.failure();
  return login_status(oturum);
}

Reply oturum_yenile(const Env& env) {
  std::string sent;
  auto answer = service_request(env, kPathRefresh, std::string(kMethodRefresh), std::nullopt, &sent);
  if (!answer) return answer.failure();
  const auto it = answer->is_object() ? answer->find(kFieldSession) : answer->end();
  // The order matters: get_ref throws on a value that is not a string.
  if (it == answer->end() || !it->is_string() || !is_token(it->get_ref<const std::string&>()))
    return fail("Sunucu oturum döndürmedi");
  auto now = replace_session_if(env, sent, it->get<std::string>());
  if (!now) return now.failure();
  // The status describes the session replace_session_if returned, which need not be the token just
  // received.
  return login_status(*now);
}

Reply cikis(const Env& env) {
  if (auto removed = forget_session(env); !removed) return removed.failure();
  return null_reply();
}

}  // namespace morvane::account
