#include "shell/web_view_policy.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "build_config.hpp"
#include "os/random.hpp"

namespace morvane {

bool is_app_uri(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  return u == kOrigin || u.starts_with(std::string(kOrigin) + "/");
}

std::string app_page_uri(std::string_view page) { return std::string(kOrigin) + "/" + std::string(page); }

std::string random_base64(size_t bytes) {
  auto token = os::random_token(bytes);
  if (!token) throw std::runtime_error("rastgele sayı üretilemedi: " + token.error());
  return std::move(token).value();
}

std::string_view ScriptMessageText::view() const {
  gsize size = 0;
  const void* data = bytes_ ? g_bytes_get_data(bytes_.get(), &size) : nullptr;
  return data ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
}

// The only place our code touches a value of the engine: it reads the
// message's string, and makes no value of its own.
std::optional<ScriptMessageText> script_message_text(WebKitJavascriptResult* message) {
  JSCValue* value = message ? webkit_javascript_result_get_js_value(message) : nullptr;
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return std::nullopt;
  return ScriptMessageText(bytes);
}

namespace {

// ---- asset scheme -----------------------------------------------------------

void finish_with(WebKitURISchemeRequest* request, int status, const char* content_type, std::string body,
                 SoupMessageHeaders* headers) {
  gsize len = body.size();
  g_autoptr(GBytes) bytes = g_bytes_new_take(g_memdup2(body.data(), len), len);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(len));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  if (headers) {
    soup_message_headers_replace(headers, "Content-Type", content_type);
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const AppContext& ctx = *static_cast<const AppContext*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "/";
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedFile* file = ctx.assets.find(path);
  std::optional<std::string> body = file ? brotli_decompress(file->stored) : std::nullopt;
  if (!body) {
    finish_with(request, 404, "text/plain", "not found", nullptr);
    return;
  }
  const std::string mime = mime_type_for(path);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (mime == "text/html") {
    auto token = os::random_token(18);
    if (!token) {
      soup_message_headers_unref(headers);
      finish_with(request, 500, "text/plain", "no nonce", nullptr);
      return;
    }
    const std::string nonce = std::move(token).value();
    *body = with_nonce(std::move(*body), nonce);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                policy_for_page(ctx.config.csp, ctx.assets, path, nonce).c_str());
  }
  finish_with(request, 200, (mime == "text/html" ? "text/html; charset=utf-8" : mime.c_str()), std::move(*body),
              headers);
}

// ---- navigation ---------------------------------------------------------------

bool frame_host_allowed(const char* uri) {
  std::string_view u(uri ? uri : "");
  auto under = [&](std::string_view origin) { return u == origin || u.starts_with(std::string(origin) + "/"); };
  return under(build::kPlayer) || under(build::kSite) || u == "about:blank" || u == "about:srcdoc";
}

// A plain click on a link out of the app opens it with the system's handler,
// as a click with a target or modifier does, instead of leaving the app.
bool open_link_outside(const Plugins& plugins, WebKitNavigationAction* action, const char* uri) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
  if (!webkit_navigation_action_is_user_gesture(action) || !plugins.open_url) return false;
  (void)plugins.open_url(uri ? uri : "");
  return true;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (is_app_uri(uri)) return FALSE;
  if (open_link_outside(*static_cast<const Plugins*>(data), action, uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The frames the policy admits (the embedded player). The decision does not
  // tell frames apart, so a main-frame load of these hosts is stopped by the
  // top-frame content rule (see make_top_frame_rule).
  if (frame_host_allowed(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The main frame never leaves the app: a load of anything else that got past
// the rules is stopped and the app reloaded.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_COMMITTED) return;
  if (is_app_uri(webkit_web_view_get_uri(view))) return;
  webkit_web_view_stop_loading(view);
  webkit_web_view_load_uri(view, app_page_uri("index.html").c_str());
}

// A refused main-frame load keeps the app page as it is, instead of the
// engine's error page.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* failing_uri, GError*, gpointer) {
  return is_app_uri(failing_uri) ? FALSE : TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The main frame never loads a document other than the app's: a content rule
// blocks every top-frame document but ours before its request is made, so no
// foreign page (and none of its script) runs there, not even for a moment.
constexpr const char* kTopFrameRules = R"([
  {"trigger":{"url-filter":".*","resource-type":["document"],"load-context":["top-frame"]},"action":{"type":"block"}},
  {"trigger":{"url-filter":"^morvane://localhost/"},"action":{"type":"ignore-previous-rules"}}
])";

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context, const AppContext& context) {
  webkit_web_context_register_uri_scheme(web_context, kScheme, serve_asset, const_cast<AppContext*>(&context), nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(sec, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kScheme);
}

void guard_navigation(WebKitWebView* view, const Plugins& plugins) {
  gpointer data = const_cast<Plugins*>(&plugins);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), data);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), data);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), data);
  g_signal_connect(view, "create", G_CALLBACK(on_create), data);
}

// Rules compile asynchronously; `then` runs once they are in place (or could
// not be made: the navigation policy and the load watch still stand).
void make_top_frame_rule(const std::string& store_dir, std::function<void(WebKitUserContentFilter*)> then) {
  using Then = std::function<void(WebKitUserContentFilter*)>;
  g_autoptr(WebKitUserContentFilterStore) store = webkit_user_content_filter_store_new(store_dir.c_str());
  g_autoptr(GBytes) rules = g_bytes_new_static(kTopFrameRules, std::char_traits<char>::length(kTopFrameRules));
  webkit_user_content_filter_store_save(
      store, "top-frame", rules, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Then> job(static_cast<Then*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(WebKitUserContentFilter) filter =
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
        if (!filter) g_printerr("top-frame rules: %s\n", error ? error->message : "not made");
        (*job)(filter);
      },
      new Then(std::move(then)));
}

}  // namespace morvane
