/*
 * Assembles the content-security policy text and fills the configuration record that carries it.
 * build_app_config calls content_security_policy twice, so both variants are worked out together
 * and stored side by side. Nothing is kept between calls: each returns a fresh value owned by the
 * caller.
 */
#include "lib/app_config.hpp"

#include "build_config.hpp"


namespace morvane {
namespace {

std::string join_directive(const std::string& name, const std::string& sources) { return name + " " + sources; }

}  // namespace

std::string content_security_policy(bool development) {
  using namespace build;
  // The two policies differ in this directive alone: inline scripts are allowed by 'unsafe-inline'
  // in development, and otherwise need a hash, which policy_for_page appends.
  const std::string script = development ? "'self' 'unsafe-inline'" : "'self'";
  const std::string directives[] = {
      join_directive("default-src", "'self'"),
      join_directive("connect-src", std::string("'self' ") + kServiceOrigin + " " + kSite + " " + kSiteSubdomains +
                                        " " + kRealtimeWss + " " + kRealtimeHttps),
      join_directive("script-src", script),
      join_directive("style-src", std::string("'self' 'unsafe-inline' ") + kFontCssHost),
      join_directive("font-src", kFontHost),
      join_directive("img-src", kImgSources),
      join_directive("frame-src", std::string(kPlayer) + " " + kSite),
  };
  std::string out;
  for (const auto& d : directives) {
    // The separator must stay "; " with its space, since policy_for_page splits the text on
    // exactly that pair.
    if (!out.empty()) out += "; ";
    out += d;
  }
  return out;
}

AppConfig build_app_config() {
  AppConfig c;
  c.product_name = "MORVANE";
  // Only the end-to-end test's second program (the "newer build" it updates
  // to) is compiled with another version than the project's.
#ifdef MORVANE_APP_VERSION
  c.version = MORVANE_APP_VERSION;
#else
  c.version = build::kVersion;
#endif
  c.identifier = "com.dovra.morvane";
  c.description = "MORVANE — Kick yayıncıları için moderasyon ve sohbet konsolu";
  // Designated initializers have to follow the declaration order of WindowConfig; a field left out
  // here would be zero, false or empty.
  c.window = WindowConfig{
      .label = "main",
      .title = "MORVANE",
      .content = "index.html",
      .width = 420,
      .height = 780,
      .min_width = 340,
      .min_height = 500,
      .centered = true,
      .decorations = false,
      .resizable = true,
  };
  c.csp = content_security_policy(false);
  c.dev_csp = content_security_policy(true);
  c.dev_url = "http://localhost:1420/";
  c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  c.update_endpoints = {build::kUpdateEndpoint};
  c.update_pubkey = build::kUpdatePubkey;
  return c;
}

}  // namespace morvane
