// The WebKitGTK implementation of the shell. Everything here runs on the main
// thread except where a comment says otherwise.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <sodium.h>

#include "build_config.hpp"
#include "lib/text.hpp"
#include "shell/bridge.hpp"
#include "shell/compositing.hpp"
#include "shell/builtins.hpp"
#include "shell/plugin_parts.hpp"
#include "shell/page_script.hpp"
#include "shell/plugins.hpp"
#include "shell/shell.hpp"
#include "shell/worker_pool.hpp"

namespace morvane {

// ---- compositing ------------------------------------------------------------

Compositing choose_compositing(const RenderHost& host) {
  const std::string_view o = host.override_env ? host.override_env : "";
  if (o == "on" || o == "1") return Compositing::Accelerated;
  if (o == "off" || o == "0") return Compositing::Off;
  const std::string_view sw = host.libgl_software_env ? host.libgl_software_env : "";
  if (!sw.empty() && sw != "0" && sw != "false") return Compositing::Off;
  // Mesa renders on the CPU when no GPU render node can be opened.
  return host.render_node ? Compositing::Accelerated : Compositing::Off;
}

namespace {

// Cheap: a few open() calls, no GL context.
bool render_node_available() {
  for (int i = 128; i < 136; ++i) {
    const std::string path = "/dev/dri/renderD" + std::to_string(i);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

// With a GPU the engine's own default stays.
void apply_compositing(WebKitSettings* settings) {
  const RenderHost host{std::getenv("MORVANE_COMPOSITING"), std::getenv("LIBGL_ALWAYS_SOFTWARE"), render_node_available()};
  if (choose_compositing(host) == Compositing::Off)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace

namespace {

constexpr const char* kScheme = "morvane";
constexpr const char* kOrigin = "morvane://localhost";
constexpr int kResizeBorder = 6;
constexpr guint kWebProcessMemoryLimitMiB = 400;
constexpr std::chrono::milliseconds kWorkerGrace{2000};

std::string random_base64(size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string out(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

bool is_app_uri(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  return u == kOrigin || u.starts_with(std::string(kOrigin) + "/");
}

struct Shell;

class GtkWindowControl final : public WindowControl {
 public:
  explicit GtkWindowControl(GtkWindow* w) : w_(w) {}
  void minimize() override { gtk_window_iconify(w_); }
  void maximize() override { gtk_window_maximize(w_); }
  void unmaximize() override { gtk_window_unmaximize(w_); }
  bool is_maximized() override { return gtk_window_is_maximized(w_); }
  bool is_minimized() override { return state() & GDK_WINDOW_STATE_ICONIFIED; }
  bool is_fullscreen() override { return state() & GDK_WINDOW_STATE_FULLSCREEN; }
  void set_fullscreen(bool on) override { on ? gtk_window_fullscreen(w_) : gtk_window_unfullscreen(w_); }
  bool is_focused() override { return gtk_window_is_active(w_); }
  bool is_visible() override { return gtk_widget_is_visible(GTK_WIDGET(w_)); }
  void request_user_attention() override { gtk_window_set_urgency_hint(w_, TRUE); }
  void start_dragging() override {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(w_)));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(w_, 1, x, y, GDK_CURRENT_TIME);
  }
  void close() override { gtk_window_close(w_); }
  void set_size(int width, int height) override { gtk_window_resize(w_, width, height); }
  std::pair<int, int> inner_size() override {
    int s = gtk_widget_get_scale_factor(GTK_WIDGET(w_));
    return {gtk_widget_get_allocated_width(GTK_WIDGET(w_)) * s, gtk_widget_get_allocated_height(GTK_WIDGET(w_)) * s};
  }
  std::pair<int, int> outer_size() override {
    int w = 0, h = 0;
    gtk_window_get_size(w_, &w, &h);
    int s = gtk_widget_get_scale_factor(GTK_WIDGET(w_));
    return {w * s, h * s};
  }
  std::pair<int, int> outer_position() override {
    int x = 0, y = 0;
    gtk_window_get_position(w_, &x, &y);
    return {x, y};
  }
  double scale_factor() override { return gtk_widget_get_scale_factor(GTK_WIDGET(w_)); }
  std::string title() override {
    const char* t = gtk_window_get_title(w_);
    return t ? t : "";
  }
  std::string theme() override {
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(w_));
    gboolean prefer_dark = FALSE;
    g_autofree char* name = nullptr;
    if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
    const std::string theme = name ? ascii_lower(name) : std::string();
    return prefer_dark || theme.find("dark") != std::string::npos ? "dark" : "light";
  }

 private:
  GdkWindowState state() {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w_));
    return gw ? gdk_window_get_state(gw) : GdkWindowState(0);
  }
  GtkWindow* w_;
};

// Handed to every signal handler as its user data; lives until run_shell returns.
struct Shell {
  AppContext ctx;
  Dispatcher dispatch;
  Plugins plugins;
  std::string token = random_base64(32);
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* web_context = nullptr;
  std::unique_ptr<GtkWindowControl> window_control;
  WorkerPool pool;
  std::deque<gint64> page_restarts;  // when the app page was last reloaded after its web process ended
  // The page's calls waiting for their answer (see ReplyTicket); main thread only.
  // Made with the first answer: a JS context made before the engine has set
  // itself up (at start-up) keeps the page from ever loading.
  JSCContext* reply_js = nullptr;
  std::unordered_map<guint64, WebKitScriptMessageReply*> replies;
  guint64 next_reply = 1;

  Shell(AppContext c, Dispatcher d) : ctx(std::move(c)), dispatch(std::move(d)) {}
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell() {
    for (auto& [id, reply] : replies) webkit_script_message_reply_unref(reply);
    if (reply_js) g_object_unref(reply_js);
  }
};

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
  const Shell& s = *static_cast<const Shell*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "/";
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedFile* file = s.ctx.assets.find(path);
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
    const std::string nonce = random_base64(18);
    *body = with_nonce(std::move(*body), nonce);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                policy_for_page(s.ctx.config.csp, s.ctx.assets, path, nonce).c_str());
  }
  finish_with(request, 200, (mime == "text/html" ? "text/html; charset=utf-8" : mime.c_str()), std::move(*body),
              headers);
}

// ---- bridge -----------------------------------------------------------------

// Runs `job` on the main thread: at once when called there, otherwise from the
// main loop, in the order of the calls. Never on the calling worker, not even
// once the main loop has ended (g_main_context_invoke would then run it in
// place, off the main thread); jobs left then are simply not run.
template <class Job>
void run_on_main(std::unique_ptr<Job> job) {
  auto run = +[](gpointer data) -> gboolean {
    std::unique_ptr<Job> j(static_cast<Job*>(data));
    (*j)();
    return G_SOURCE_REMOVE;
  };
  if (g_main_context_is_owner(g_main_context_default())) {
    run(job.release());
    return;
  }
  g_autoptr(GSource) source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run, job.release(), nullptr);
  g_source_attach(source, nullptr);
}

// The page's calls waiting for their answer. The engine's reply objects never
// leave the main thread: the shell keeps them here, and whatever runs the
// command (the main thread, a worker, the updater) holds only a ticket with
// the call's number. A ticket may be copied and dropped on any thread.
//
// The answer's value is made in a JS context the shell owns for its whole
// life, never in the message's: that context is the engine's shared one,
// which the engine lets go after a few seconds without a message, and a
// reply holding the last reference would tear a whole JS VM down with it.
class ReplyTicket {
 public:
  ReplyTicket(Shell* shell, guint64 id) : shell_(shell), id_(id) {}
  ReplyTicket(const ReplyTicket&) = delete;
  ReplyTicket& operator=(const ReplyTicket&) = delete;
  // A call dropped unanswered (refused by a full worker pool, or its task
  // never run) still gets an answer, so the page's promise does not wait for ever.
  ~ReplyTicket() { answer(fail("Program şu anda çok meşgul; komut çalıştırılamadı.")); }
  // The first answer counts; any thread.
  void answer(const Reply& r);

 private:
  Shell* shell_;
  guint64 id_;
  std::atomic<bool> answered_{false};
};

std::string envelope(const Reply& r) {
  if (r.ok()) return std::string("{\"ok\":true,\"value\":") + reply_text(*r) + "}";
  return nlohmann::json{{"ok", false}, {"error", r.error()}}.dump(-1, ' ', false,
                                                                    nlohmann::json::error_handler_t::replace);
}

// Main thread: answers call `id` if it is still waiting, and lets its reply go.
void answer_now(Shell& s, guint64 id, const std::string& env) {
  auto it = s.replies.find(id);
  if (it == s.replies.end()) return;
  WebKitScriptMessageReply* reply = it->second;
  s.replies.erase(it);
  // The envelope travels as its JSON text and the page script parses it:
  // handed over as a value, the engine would re-order the members of every
  // object on the way, and the page must see them in the order the back end
  // wrote them (the platform's own order included).
  if (!s.reply_js) s.reply_js = jsc_context_new();
  g_autoptr(JSCValue) v = jsc_value_new_string(s.reply_js, env.c_str());
  webkit_script_message_reply_return_value(reply, v);
  webkit_script_message_reply_unref(reply);
}

void ReplyTicket::answer(const Reply& r) {
  if (answered_.exchange(true)) return;
  struct Job {
    Shell* shell;
    guint64 id;
    std::string env;
    void operator()() { answer_now(*shell, id, env); }
  };
  run_on_main(std::make_unique<Job>(Job{shell_, id_, envelope(r)}));
}

// Main thread: keeps the engine's reply and hands out the ticket for it.
std::shared_ptr<ReplyTicket> take_reply(Shell& s, WebKitScriptMessageReply* reply) {
  const guint64 id = s.next_reply++;
  s.replies.emplace(id, webkit_script_message_reply_ref(reply));
  return std::make_shared<ReplyTicket>(&s, id);
}

EventEmitter event_emitter(Shell* shell) {
  return [shell](const std::string& event, const std::string& payload_json) {
    struct Job {
      Shell* shell;
      std::string script;
      void operator()() {
        WebKitWebView* view = shell->view;
        if (view && is_app_uri(webkit_web_view_get_uri(view)))
          webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      }
    };
    run_on_main(std::make_unique<Job>(Job{shell, "window.__MORVANE_EMIT__ && window.__MORVANE_EMIT__(" +
                                                     nlohmann::json(event).dump() + "," + payload_json + ");"}));
  };
}

void deny(WebKitScriptMessageReply* reply) { webkit_script_message_reply_return_error_message(reply, "denied"); }

void handle_message(Shell& s, JSCValue* value, WebKitScriptMessageReply* reply) {
  // Only the app's own top-level page knows the token; anything else gets nothing.
  auto call = is_app_uri(webkit_web_view_get_uri(s.view)) ? read_bridge_message(value, s.token) : std::nullopt;
  if (!call) return deny(reply);
  auto ticket = take_reply(s, reply);
  auto reply_now = [&](const Reply& r) { ticket->answer(r); };
  if (!call->args) return reply_now(call->args.failure());
  const std::string& name = call->name;
  CommandContext cctx{s.ctx.config.window.label, event_emitter(&s)};

  if (is_builtin_name(name)) {
    BuiltinEnv env{s.ctx.config, s.ctx.permissions, *s.window_control, s.plugins};
    return call_builtin(name, *call->args, env, cctx, [ticket](const Reply& r) { ticket->answer(r); });
  }
  CommandRequest request{name, std::move(call->args).value(), std::move(cctx),
                         [ticket](const Reply& r) { ticket->answer(r); }};
  const bool taken = s.dispatch(std::move(request), [&s](std::function<void()> task) { s.pool.spawn(std::move(task)); });
  if (!taken) reply_now(fail(refusal_unknown_command(name)));
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  // Nothing a frame posts may end the program: a failure here drops the message.
  try {
    handle_message(*static_cast<Shell*>(data), value, reply);
  } catch (...) {
    deny(reply);
  }
  return TRUE;
}

// ---- navigation ---------------------------------------------------------------

bool frame_host_allowed(const char* uri) {
  std::string_view u(uri ? uri : "");
  auto under = [&](std::string_view origin) { return u == origin || u.starts_with(std::string(origin) + "/"); };
  return under(build::kPlayer) || under(build::kSite) || u == "about:blank" || u == "about:srcdoc";
}

// A plain click on a link out of the app opens it with the system's handler,
// as a click with a target or modifier does, instead of leaving the app.
bool open_link_outside(Shell& s, WebKitNavigationAction* action, const char* uri) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
  if (!webkit_navigation_action_is_user_gesture(action) || !s.plugins.open_url) return false;
  (void)s.plugins.open_url(uri ? uri : "");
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
  if (open_link_outside(*static_cast<Shell*>(data), action, uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The frames the policy admits (the embedded player). The decision does not
  // tell frames apart, so a main-frame load of these hosts is stopped by the
  // top-frame content rule (see refuse_foreign_top_documents).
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
  webkit_web_view_load_uri(view, (std::string(kOrigin) + "/index.html").c_str());
}

// A refused main-frame load keeps the app page as it is, instead of the
// engine's error page.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* failing_uri, GError*, gpointer) {
  return is_app_uri(failing_uri) ? FALSE : TRUE;
}

// The main frame never loads a document other than the app's: a content rule
// blocks every top-frame document but ours before its request is made, so no
// foreign page (and none of its script) runs there, not even for a moment.
// Rules compile asynchronously; `then` runs once they are in place (or could
// not be made: the navigation policy and the load watch still stand).
constexpr const char* kTopFrameRules = R"([
  {"trigger":{"url-filter":".*","resource-type":["document"],"load-context":["top-frame"]},"action":{"type":"block"}},
  {"trigger":{"url-filter":"^morvane://localhost/"},"action":{"type":"ignore-previous-rules"}}
])";

struct RulesJob {
  Shell* shell;
  void (*then)(Shell&);
};

void refuse_foreign_top_documents(Shell& s, const std::string& store_dir, void (*then)(Shell&)) {
  g_autoptr(WebKitUserContentFilterStore) store = webkit_user_content_filter_store_new(store_dir.c_str());
  g_autoptr(GBytes) rules = g_bytes_new_static(kTopFrameRules, std::char_traits<char>::length(kTopFrameRules));
  webkit_user_content_filter_store_save(
      store, "top-frame", rules, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<RulesJob> job(static_cast<RulesJob*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(WebKitUserContentFilter) filter =
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
        if (filter && job->shell->view)
          webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(job->shell->view), filter);
        else if (!filter)
          g_printerr("top-frame rules: %s\n", error ? error->message : "not made");
        job->then(*job->shell);
      },
      new RulesJob{&s, then});
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// ---- a web process that ends ---------------------------------------------------

// A dead web process leaves a frozen page whose close button no longer works
// (the window has no system frame). The app page is loaded again in a new
// process, a few times a minute at most; past that the user gets a plain
// error that closes the program.
constexpr size_t kPageRestartsPerMinute = 3;
constexpr gint64 kMinuteUs = 60 * G_USEC_PER_SEC;

void show_page_failure(Shell& s) {
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(s.window), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "Pencere içeriği durdu");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                           "Sayfa yeniden açılamadı. Kapat ile program kapanır; sonra yeniden başlatabilirsin.");
  gtk_window_set_title(GTK_WINDOW(dialog), s.ctx.config.product_name.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int, gpointer data) {
                     gtk_widget_destroy(GTK_WIDGET(d));
                     Shell& shell = *static_cast<Shell*>(data);
                     if (shell.window) gtk_widget_destroy(shell.window);
                   }),
                   &s);
  gtk_widget_show_all(dialog);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  Shell& s = *static_cast<Shell*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const gint64 now = g_get_monotonic_time();
  while (!s.page_restarts.empty() && now - s.page_restarts.front() > kMinuteUs) s.page_restarts.pop_front();
  if (s.page_restarts.size() >= kPageRestartsPerMinute) return show_page_failure(s);
  s.page_restarts.push_back(now);
  webkit_web_view_load_uri(view, (std::string(kOrigin) + "/" + s.ctx.config.window.content).c_str());
}

// ---- window edges (no system decorations, so we resize ourselves) ------------

bool edge_at(const Shell& s, GtkWidget* w, double x, double y, GdkWindowEdge* edge) {
  if (gtk_window_is_maximized(GTK_WINDOW(s.window))) return false;
  int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  bool l = x < kResizeBorder, r = x >= width - kResizeBorder, t = y < kResizeBorder, b = y >= height - kResizeBorder;
  if (t && l) *edge = GDK_WINDOW_EDGE_NORTH_WEST;
  else if (t && r) *edge = GDK_WINDOW_EDGE_NORTH_EAST;
  else if (b && l) *edge = GDK_WINDOW_EDGE_SOUTH_WEST;
  else if (b && r) *edge = GDK_WINDOW_EDGE_SOUTH_EAST;
  else if (t) *edge = GDK_WINDOW_EDGE_NORTH;
  else if (b) *edge = GDK_WINDOW_EDGE_SOUTH;
  else if (l) *edge = GDK_WINDOW_EDGE_WEST;
  else if (r) *edge = GDK_WINDOW_EDGE_EAST;
  else return false;
  return true;
}

gboolean on_button_press(GtkWidget* w, GdkEventButton* e, gpointer data) {
  const Shell& s = *static_cast<const Shell*>(data);
  GdkWindowEdge edge;
  if (e->button != 1 || e->type != GDK_BUTTON_PRESS || !edge_at(s, w, e->x, e->y, &edge)) return FALSE;
  gtk_window_begin_resize_drag(GTK_WINDOW(s.window), edge, 1, static_cast<int>(e->x_root),
                               static_cast<int>(e->y_root), e->time);
  return TRUE;
}

gboolean on_motion(GtkWidget* w, GdkEventMotion* e, gpointer data) {
  const Shell& s = *static_cast<const Shell*>(data);
  static const char* names[] = {"nw-resize", "n-resize", "ne-resize", "w-resize", "e-resize",
                                "sw-resize", "s-resize", "se-resize"};
  GdkWindowEdge edge;
  GdkWindow* gw = gtk_widget_get_window(w);
  if (!gw) return FALSE;
  if (edge_at(s, w, e->x, e->y, &edge)) {
    g_autoptr(GdkCursor) c = gdk_cursor_new_from_name(gdk_window_get_display(gw), names[edge]);
    gdk_window_set_cursor(gw, c);
  }
  return FALSE;
}

// ---- automation (test builds) -------------------------------------------------

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const Shell& s = *static_cast<const Shell*>(data);
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  webkit_application_info_set_name(info, s.ctx.config.product_name.c_str());
  webkit_application_info_set_version(info, build::kVersionMajor, build::kVersionMinor, build::kVersionPatch);
  webkit_automation_session_set_application_info(session, info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

void allow_test_certificate(WebKitWebContext* ctx) {
  const char* ca = std::getenv("MORVANE_TEST_CERT");
  if (!ca || !*ca) return;
  g_autoptr(GError) err = nullptr;
  g_autoptr(GTlsCertificate) cert = g_tls_certificate_new_from_file(ca, &err);
  if (!cert) {
    g_printerr("test certificate: %s\n", err ? err->message : "?");
    return;
  }
  webkit_web_context_allow_tls_certificate_for_host(ctx, cert, "127.0.0.1");
}

// ---- build ------------------------------------------------------------------

void build_window(Shell& s) {
  const WindowConfig& wc = s.ctx.config.window;
  std::string data_dir = std::string(g_get_user_data_dir()) + "/" + s.ctx.config.identifier;
  std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + s.ctx.config.identifier;
  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  // A busy chat replaces hundreds of rows a second; without a limit the web
  // process keeps what it freed and grows for as long as the stream runs.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebProcessMemoryLimitMiB);
  s.web_context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                  "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  webkit_web_context_register_uri_scheme(s.web_context, kScheme, serve_asset, &s, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(s.web_context);
  webkit_security_manager_register_uri_scheme_as_secure(sec, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kScheme);

  bool automation = false;
  if constexpr (build::kTestProfile) {
    automation = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
    webkit_web_context_set_automation_allowed(s.web_context, automation);
    g_signal_connect(s.web_context, "automation-started", G_CALLBACK(on_automation_started), &s);
    allow_test_certificate(s.web_context);
  }

  g_autoptr(WebKitUserContentManager) ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "morvane", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::morvane", G_CALLBACK(on_script_message), &s);
  const char* allow[] = {"morvane://localhost/*", nullptr};
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(page_script(s.token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, script);

  g_autoptr(WebKitSettings) settings = webkit_settings_new_with_settings(
      "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras", build::kTestProfile,
      "enable-write-console-messages-to-stdout", build::kTestProfile, "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, "enable-back-forward-navigation-gestures", FALSE, nullptr);
  apply_compositing(settings);
  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.web_context, "user-content-manager",
                                        ucm, "settings", settings, "is-controlled-by-automation", automation, nullptr));

  GdkRGBA bg{13 / 255.0, 19 / 255.0, 32 / 255.0, 1.0};
  webkit_web_view_set_background_color(s.view, &bg);
  g_signal_connect(s.view, "decide-policy", G_CALLBACK(on_decide_policy), &s);
  g_signal_connect(s.view, "load-changed", G_CALLBACK(on_load_changed), &s);
  g_signal_connect(s.view, "load-failed", G_CALLBACK(on_load_failed), &s);
  g_signal_connect(s.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &s);
  g_signal_connect(s.view, "create", G_CALLBACK(on_create), &s);
  g_signal_connect(s.view, "button-press-event", G_CALLBACK(on_button_press), &s);
  g_signal_connect(s.view, "motion-notify-event", G_CALLBACK(on_motion), &s);

  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(s.window);
  gtk_window_set_title(win, wc.title.c_str());
  gtk_window_set_decorated(win, wc.decorations);
  gtk_window_set_resizable(win, wc.resizable);
  gtk_window_set_default_size(win, static_cast<int>(wc.width), static_cast<int>(wc.height));
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(wc.min_width);
  hints.min_height = static_cast<int>(wc.min_height);
  gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (wc.centered) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (!s.ctx.default_icon_rgba.empty()) {
    g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_data(s.ctx.default_icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32,
                                               32 * 4, nullptr, nullptr);
    gtk_window_set_icon(win, icon);
  }
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(s.view));
  s.window_control = std::make_unique<GtkWindowControl>(win);

  g_signal_connect(s.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     gtk_widget_destroy(static_cast<Shell*>(data)->window);
                   }),
                   &s);
  g_signal_connect(s.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Shell*>(data)->view = nullptr;
                     static_cast<Shell*>(data)->window = nullptr;
                     gtk_main_quit();
                   }),
                   &s);
  g_signal_connect(s.window, "focus-in-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                     gtk_window_set_urgency_hint(GTK_WINDOW(w), FALSE);
                     return FALSE;
                   }),
                   nullptr);

  gtk_widget_show_all(s.window);
  refuse_foreign_top_documents(s, cache_dir + "/content-rules", +[](Shell& shell) {
    if (shell.view)
      webkit_web_view_load_uri(shell.view, (std::string(kOrigin) + "/" + shell.ctx.config.window.content).c_str());
  });
}

}  // namespace

int run_shell(AppContext context, Dispatcher dispatch) {
  if (sodium_init() < 0) throw std::runtime_error("the random source could not be initialised");
  // The desktop finds the running window's entry and icon by this id (the
  // Wayland app id and the X11 window class), so it is the installed
  // desktop entry's name; it must be set before the display is opened.
  g_set_prgname(context.config.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("no display could be opened");
  gdk_set_program_class(context.config.identifier.c_str());
  g_set_application_name(context.config.product_name.c_str());
  auto shell = std::make_unique<Shell>(std::move(context), std::move(dispatch));
  shell->plugins = make_plugins(shell->ctx.config, shell->ctx.permissions,
                                [pool = &shell->pool](std::function<void()> task) { return pool->spawn(std::move(task)); });
  build_window(*shell);
  gtk_main();

  // The window is gone. Commands still running get a moment to finish; one
  // that does not (a long poll, say) must not run on while the program's
  // static objects are destroyed, so the process then ends at once.
  const bool idle = shell->pool.stop(kWorkerGrace);
  plugin::start_pending_restart();
  if (!idle) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace morvane
