/*
 * Supplies the build's service origin and sends plain GETs to whichever origin the caller passes.
 */
#include "morvane/service.hpp"

#include "build_config.hpp"

namespace morvane::account {

std::string service_origin() { return build::kServiceOrigin; }

Result<http::Response> public_get_at(std::string_view origin, std::string_view path, long timeout_ms) {
  http::Request req;
  req.method = "GET";
  // No separator is inserted, so `path` must bring its own leading slash.
  req.url = std::string(origin) + std::string(path);
  req.source = http::Source::account;
  req.timeout_ms = timeout_ms;
  return http::perform(req);
}

}  // namespace morvane::account
