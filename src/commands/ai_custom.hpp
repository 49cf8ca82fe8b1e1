#pragma once
// The user-configured chat-completions endpoint: the page's body is posted as
// it came, with the stored key as a bearer token only when the key was saved
// for this very address.
#include <string>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace morvane::ai {

struct CustomAiRequest {
  std::string endpoint;
  nlohmann::json payload;  // any value, null included
  static Result<CustomAiRequest> from_argument(const nlohmann::json& value);
};

struct CustomAiEnv {
  long timeout_ms = 120000;
};

Result<nlohmann::ordered_json> call_custom_ai(const CustomAiEnv& env, const CustomAiRequest& req);

}  // namespace morvane::ai
