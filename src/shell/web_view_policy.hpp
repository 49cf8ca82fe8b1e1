#pragma once
// What the web view may load, and from where: the app's own pages from the
// embedded assets under the morvane:// scheme, the frames the policy admits,
// and in the main frame nothing but the app.
#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/builtins.hpp"
#include "shell/shell.hpp"

namespace morvane {

inline constexpr const char* kScheme = "morvane";
inline constexpr const char* kOrigin = "morvane://localhost";

// Whether `uri` is the app's own origin or a page under it.
bool is_app_uri(const char* uri);
// The address of the app's page `page` ("index.html").
std::string app_page_uri(std::string_view page);

// The UTF-8 text a script message carries, in the one buffer the engine
// converts it into: read in place, never copied again, and whole (a NUL in
// it stays in the text). The message's value belongs to the engine: no
// reference to it is kept.
class ScriptMessageText {
 public:
  explicit ScriptMessageText(GBytes* bytes) : bytes_(bytes, &g_bytes_unref) {}
  std::string_view view() const;

 private:
  std::unique_ptr<GBytes, void (*)(GBytes*)> bytes_;
};
// Nothing when the page posted anything but a text.
std::optional<ScriptMessageText> script_message_text(WebKitJavascriptResult* message);

// `bytes` random bytes as URL-safe base64 without padding, from the system's
// random source; throws when the source fails (at start-up only).
std::string random_base64(size_t bytes);

// Serves the embedded assets under the app's scheme in `web_context`;
// `context` outlives it.
void register_asset_scheme(WebKitWebContext* web_context, const AppContext& context);

// Connects the navigation policy and the main frame's load watch to `view`;
// `plugins` outlives it (a plain click on an outside link goes to its opener).
void guard_navigation(WebKitWebView* view, const Plugins& plugins);

// Compiles the content rule that blocks every top-frame document but the
// app's, in `store_dir`; `then` gets the rule (none when it could not be made)
// once that is done.
void make_top_frame_rule(const std::string& store_dir, std::function<void(WebKitUserContentFilter*)> then);

}  // namespace morvane
