#pragma once
// The local AI server (the Ollama HTTP API on the loopback interface): the
// status check and one chat or generate request per call. Request records
// are read from the page's argument and written again as the request body;
// answers go back as text, unread.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace morvane::ai {

struct OllamaMessage {
  std::string role;
  std::string content;
  static Result<OllamaMessage> from_argument(const nlohmann::json& value);
  nlohmann::ordered_json to_json() const;
};

struct OllamaRequest {
  std::string model;
  std::vector<OllamaMessage> messages;
  bool stream = false;
  std::optional<nlohmann::json> options;
  static Result<OllamaRequest> from_argument(const nlohmann::json& value);
  nlohmann::ordered_json to_json() const;  // every field, an absent optional as null
};

struct OllamaGenerateRequest {
  std::string model;
  std::string prompt;
  bool stream = false;
  std::optional<std::string> format;
  std::optional<nlohmann::json> options;
  static Result<OllamaGenerateRequest> from_argument(const nlohmann::json& value);
  nlohmann::ordered_json to_json() const;
};

// Compact JSON text of a record or forwarded value (never throws).
std::string compact(const nlohmann::ordered_json& value);
std::string compact(const nlohmann::json& value);

// Where the server is and how long a call may take (tests shorten these).
struct OllamaEnv {
  std::string status_url;  // GET, by the numeric loopback address
  std::string api_base;    // "http://localhost:<port>"
  long status_timeout_ms = 2000;
  long call_timeout_ms = 120000;
};
OllamaEnv default_ollama_env();

Result<nlohmann::ordered_json> check_ollama_status(const OllamaEnv& env);
Result<nlohmann::ordered_json> call_ollama(const OllamaEnv& env, const OllamaRequest& payload);
Result<nlohmann::ordered_json> call_ollama_generate(const OllamaEnv& env, const OllamaGenerateRequest& payload);

}  // namespace morvane::ai
