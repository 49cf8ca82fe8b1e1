// The WebKitGTK implementation of the shell. Everything here runs on the main
// thread except where a comment says otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sodium.h>

#include "build_config.hpp"
#include "lib/text.hpp"
#include "shell/bridge.hpp"
#include "shell/builtins.hpp"
#include "shell/compositing.hpp"
#include "shell/page_bridge.hpp"
#include "shell/page_queue.hpp"
#include "shell/page_script.hpp"
#include "shell/plugin_parts.hpp"
#include "shell/plugins.hpp"
#include "shell/script_dialog.hpp"
#include "shell/shell.hpp"
#include "shell/web_view_policy.hpp"
#include "shell/worker_pool.hpp"

namespace morvane {

namespace {

constexpr int kResizeBorder = 6;
constexpr guint kWebProcessMemoryLimitMiB = 400;
constexpr std::chrono::milliseconds kWorkerGrace{2000};
constexpr int kOwnMappingBytes = 1024 * 1024;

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
  // Not through the toolkit's delete event: a dialog the page opens in the
  // same turn holds a modal grab, and a delete event that arrives under a
  // grab on another window is dropped, so the close would be lost. The window
  // is destroyed from the main loop, after the message that asked for it has
  // been handled (the view goes with it); its dialogs go too and answer
  // their page as cancelled.
  void close() override {
    auto* target = new GtkWidget*(GTK_WIDGET(w_));
    g_object_add_weak_pointer(G_OBJECT(w_), reinterpret_cast<gpointer*>(target));
    g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer data) -> gboolean {
      std::unique_ptr<GtkWidget*> t(static_cast<GtkWidget**>(data));
      if (*t) {
        g_object_remove_weak_pointer(G_OBJECT(*t), reinterpret_cast<gpointer*>(t.get()));
        gtk_widget_destroy(*t);
      }
      return G_SOURCE_REMOVE;
    }, target, nullptr);
  }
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

// Returns the memory that large calls freed to the system, once they have
// all ended (any thread): a moment later from the main loop, by when the
// worker that ended the last one has freed its arguments too. The
// allocator's arenas would otherwise keep it, hundreds of megabytes after
// a burst of large calls.
constexpr guint kGiveBackDelayMs = 200;

void give_back_memory() {
  static std::atomic<bool> due{false};
  if (due.exchange(true)) return;
  g_timeout_add(kGiveBackDelayMs, +[](gpointer) -> gboolean {
    due = false;
    malloc_trim(0);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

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
  // Before the pool: the calls' holds go with the pool's last tasks.
  BridgeLoad load{kMaxBridgeBytesInFlight, 2 * kMaxBridgeMessageBytes, give_back_memory};
  WorkerPool pool;
  std::deque<gint64> page_restarts;  // when the app page was last reloaded after its web process ended
  ScriptDialogs dialogs;
  PageQueue to_page;  // answers and events waiting for the page, from any thread

  Shell(AppContext c, Dispatcher d) : ctx(std::move(c)), dispatch(std::move(d)) {}
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
};

// ---- the page's bridge ----------------------------------------------------------

// Hands whatever waits for the page by then to it, in as few scripts as fit.
void drain_later(Shell* shell) {
  struct Job {
    Shell* shell;
    void operator()() {
      std::vector<std::string> scripts = join_scripts(shell->to_page.take());
      WebKitWebView* view = shell->view;
      if (!view || !is_app_uri(webkit_web_view_get_uri(view))) return;
      for (const std::string& script : scripts)
        webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
  };
  run_on_main(std::make_unique<Job>(Job{shell}));
}

// Answers for the app's page, in turn with its events.
PageSink page_sink(Shell* shell) {
  return [shell](std::string script) {
    if (shell->to_page.answer(std::move(script)) == PageQueue::Pushed::schedule) drain_later(shell);
  };
}

EventEmitter event_emitter(Shell* shell) {
  return [shell](const std::string& event, const std::string& payload_json) {
    if (shell->to_page.event(event, payload_json) == PageQueue::Pushed::schedule) drain_later(shell);
  };
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
  Shell& s = *static_cast<Shell*>(data);
  const auto text = script_message_text(message);
  if (!text) return;
  const BridgeTargets to{s.ctx,   s.dispatch,        s.pool,        *s.window_control,
                         s.plugins, event_emitter(&s), page_sink(&s), s.load};
  receive_bridge_message(to, s.token, is_app_uri(webkit_web_view_get_uri(s.view)), text->view());
}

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

// Why the page's process ended, for standard error: a page that comes back
// by itself leaves no other trace of what happened to it.
const char* web_process_end_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "went over its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "was ended on purpose by the program";
  }
  return "ended for a reason the engine did not name";
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  Shell& s = *static_cast<Shell*>(data);
  const char* why = web_process_end_reason(reason);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    std::fprintf(stderr, "morvane: the page's web process %s\n", why);
    return;
  }
  const gint64 now = g_get_monotonic_time();
  while (!s.page_restarts.empty() && now - s.page_restarts.front() > kMinuteUs) s.page_restarts.pop_front();
  if (s.page_restarts.size() >= kPageRestartsPerMinute) {
    std::fprintf(stderr, "morvane: the page's web process %s; it ended %zu times within a minute, so the page is not loaded again\n",
                 why, s.page_restarts.size() + 1);
    return show_page_failure(s);
  }
  std::fprintf(stderr, "morvane: the page's web process %s; loading the app page again\n", why);
  s.page_restarts.push_back(now);
  webkit_web_view_load_uri(view, app_page_uri(s.ctx.config.window.content).c_str());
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

// A script of the test run's own in the app's page, after the page's scripts
// (test builds): long runs of the window under a view's load without a test
// driver attached, whose automation is a JS machine of its own.
void add_test_page_script(WebKitUserContentManager* ucm) {
  const char* path = std::getenv("MORVANE_TEST_PAGE_SCRIPT");
  if (!path || !*path) return;
  g_autofree char* source = nullptr;
  g_autoptr(GError) err = nullptr;
  if (!g_file_get_contents(path, &source, nullptr, &err)) {
    g_printerr("test page script: %s\n", err ? err->message : "?");
    return;
  }
  const char* allow[] = {"morvane://localhost/*", nullptr};
  g_autoptr(WebKitUserScript) script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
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
  register_asset_scheme(s.web_context, s.ctx);

  bool automation = false;
  if constexpr (build::kTestProfile) {
    automation = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
    webkit_web_context_set_automation_allowed(s.web_context, automation);
    g_signal_connect(s.web_context, "automation-started", G_CALLBACK(on_automation_started), &s);
    allow_test_certificate(s.web_context);
  }

  g_autoptr(WebKitUserContentManager) ucm = webkit_user_content_manager_new();
  // The handler is in the relay's world only: frames, even those of the
  // origins the policy admits, have no handler to post to, so what they
  // post never reaches this process.
  webkit_user_content_manager_register_script_message_handler_in_world(ucm, kCallHandler, kBridgeWorld);
  g_signal_connect(ucm, (std::string("script-message-received::") + kCallHandler).c_str(),
                   G_CALLBACK(on_script_message), &s);
  const char* allow[] = {"morvane://localhost/*", nullptr};
  g_autoptr(WebKitUserScript) relay =
      webkit_user_script_new_for_world(relay_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, relay);
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(page_script(s.token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  if constexpr (build::kTestProfile) add_test_page_script(ucm);

  g_autoptr(WebKitSettings) settings = webkit_settings_new_with_settings(
      "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras", build::kTestProfile,
      "enable-write-console-messages-to-stdout", build::kTestProfile, "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, "enable-back-forward-navigation-gestures", FALSE, nullptr);
  apply_compositing(settings);
  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.web_context, "user-content-manager",
                                        ucm, "settings", settings, "is-controlled-by-automation", automation, nullptr));

  GdkRGBA bg{13 / 255.0, 19 / 255.0, 32 / 255.0, 1.0};
  webkit_web_view_set_background_color(s.view, &bg);
  guard_navigation(s.view, s.plugins);
  g_signal_connect(s.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &s);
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
  s.dialogs.parent = win;
  s.dialogs.title = s.ctx.config.product_name;
  s.dialogs.token = s.token;
  attach_script_dialogs(s.dialogs, s.view);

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
  // The app page is loaded once the top-frame rule is in place (or could not
  // be made: the navigation policy and the load watch still stand).
  make_top_frame_rule(cache_dir + "/content-rules", [shell = &s](WebKitUserContentFilter* filter) {
    if (!shell->view) return;
    if (filter) webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(shell->view), filter);
    webkit_web_view_load_uri(shell->view, app_page_uri(shell->ctx.config.window.content).c_str());
  });
}

}  // namespace

int run_shell(AppContext context, Dispatcher dispatch) {
  // Before any large block is allocated: by default the allocator raises its
  // threshold for separate mappings to the size of the first such block
  // freed, and keeps every later one in its arenas (one per worker thread).
  // With the threshold fixed, blocks of a megabyte or more (large calls,
  // answer bodies) go back to the system when freed.
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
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
