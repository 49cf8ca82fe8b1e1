#pragma once
// The account-service commands, each taking the service address and session
// store it works with (the program's own, default_env(), comes with every
// call's context; tests give theirs).
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/command.hpp"
#include "morvane/session.hpp"

namespace morvane::account {

// Session and request proxy.
Reply istek(const Env& env, const std::string& yol, const std::optional<std::string>& yontem,
            const std::optional<std::string>& govde);
Reply oturum_durumu(const Env& env);
Reply oturum_kaydet(const Env& env, const std::string& oturum);
Reply oturum_yenile(const Env& env);
Reply cikis(const Env& env);

// Desktop pairing.
// 43 characters: unpadded URL-safe base64 of 32 random bytes; the error text
// when the random source fails.
Result<std::string> new_pairing_code();
// COMPUTERNAME, else HOSTNAME, else the host's name, else "Masaüstü".
std::string device_name();
Reply kod_kaydet(const Env& env, const std::string& kod);
std::string eslesme_adresi(std::string_view origin, std::string_view kod);
Reply eslesme_yokla(const Env& env, const std::string& kod);

}  // namespace morvane::account

// The commands whose reply the functions above do not give as they are.
namespace morvane::handlers {

Reply morvane_kod_uret();
Reply morvane_eslesme_adresi(const account::Env& env, std::string kod);

}  // namespace morvane::handlers
