#pragma once
#include <string>
#include <vector>

namespace morvane {

struct WindowConfig {
  std::string label;
  std::string title;
  std::string content;  // page of the embedded front end
  double width, height, min_width, min_height;
  bool centered;
  bool decorations;
  bool resizable;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  WindowConfig window;
  std::string csp;      // served with the embedded pages (hashes and nonce added when served)
  std::string dev_csp;  // only for a page loaded from the development server
  std::string dev_url;
  std::vector<std::string> icons;
  std::vector<std::string> update_endpoints;
  std::string update_pubkey;  // empty: every update is refused
};

// The one compiled-in configuration; built once at start-up.
AppConfig build_app_config();

// The content-security policy built from the build settings.
std::string content_security_policy(bool development);

}  // namespace morvane
