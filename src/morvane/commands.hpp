#pragma once
// The account-service commands, each taking the service address and session
// store it works with; the registered handlers call them with default_env().
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/command.hpp"
#include "morvane/session.hpp"

namespace morvane::account {

// Session and request proxy.
CommandResult istek(const Env& env, const nlohmann::json& args);  // {yol, yontem?, govde?}
CommandResult oturum_durumu(const Env& env);
CommandResult oturum_kaydet(const Env& env, const std::string& oturum);
CommandResult oturum_yenile(const Env& env);
CommandResult cikis(const Env& env);

// Desktop pairing.
// 43 characters: unpadded URL-safe base64 of 32 random bytes; the error text
// when the random source fails.
struct PairingCode {
  std::optional<std::string> code;
  std::string error;
};
PairingCode new_pairing_code();
// COMPUTERNAME, else HOSTNAME, else the host's name, else "Masaüstü".
std::string device_name();
CommandResult kod_kaydet(const Env& env, const std::string& kod);
std::string eslesme_adresi(std::string_view origin, std::string_view kod);
CommandResult eslesme_yokla(const Env& env, const std::string& kod);

}  // namespace morvane::account
