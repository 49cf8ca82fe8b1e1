#include "morvane/service.hpp"

#include "build_config.hpp"

namespace morvane::account {

std::string service_origin() { return build::kServiceOrigin; }

http::Outcome public_get(std::string_view path, long timeout_ms) {
  return public_get_at(service_origin(), path, timeout_ms);
}

http::Outcome public_get_at(std::string_view origin, std::string_view path, long timeout_ms) {
  http::Request req;
  req.method = "GET";
  req.url = std::string(origin) + std::string(path);
  req.timeout_ms = timeout_ms;
  return http::perform(req);
}

}  // namespace morvane::account
