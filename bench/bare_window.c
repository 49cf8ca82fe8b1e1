/* The yardstick of the benchmarks: a bare WebKitGTK window that loads one
 * page (a static one, or bench/plain_chat.html), with just enough automation
 * support for WebKitWebDriver to drive it. It runs with the program's
 * settings on the same machine: accelerated compositing off where there is no
 * GPU (or software GL is forced), the same web-process memory limit, and the
 * test CA of the fakes trusted (MORVANE_TEST_CERT), so the two are compared
 * in the same mode. */
#include <fcntl.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static WebKitWebView *view;

static WebKitWebView *create_view(WebKitAutomationSession *s, gpointer d) { (void)s; (void)d; return view; }

static void automation_started(WebKitWebContext *c, WebKitAutomationSession *s, gpointer d) {
  (void)c; (void)d;
  WebKitApplicationInfo *info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare");
  webkit_automation_session_set_application_info(s, info);
  webkit_application_info_unref(info);
  g_signal_connect(s, "create-web-view", G_CALLBACK(create_view), NULL);
}

static gboolean compositing_off(void) {
  const char *o = getenv("MORVANE_COMPOSITING");
  if (o && (!strcmp(o, "on") || !strcmp(o, "1"))) return FALSE;
  if (o && (!strcmp(o, "off") || !strcmp(o, "0"))) return TRUE;
  const char *sw = getenv("LIBGL_ALWAYS_SOFTWARE");
  if (sw && *sw && strcmp(sw, "0") && strcmp(sw, "false")) return TRUE;
  for (int i = 128; i < 136; ++i) {
    char path[32];
    snprintf(path, sizeof path, "/dev/dri/renderD%d", i);
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return FALSE;
    }
  }
  return TRUE;
}

/* As src/shell/webkit_shell.cpp sets it (kWebProcessMemoryLimitMiB). */
enum { WEB_PROCESS_MEMORY_LIMIT_MIB = 400 };

static void trust_test_certificate(WebKitWebContext *ctx) {
  const char *pem = getenv("MORVANE_TEST_CERT");
  if (!pem || !*pem) return;
  GError *err = NULL;
  GTlsCertificate *cert = g_tls_certificate_new_from_file(pem, &err);
  if (!cert) {
    g_printerr("test certificate: %s\n", err ? err->message : "?");
    g_clear_error(&err);
    return;
  }
  webkit_web_context_allow_tls_certificate_for_host(ctx, cert, "127.0.0.1");
  g_object_unref(cert);
}

/* With BARE_ECHO set, the plainest round trip a page can make to its
 * program: a message handler "echo" that answers each post (a call's id, its
 * digits only) with a script of its own, as bench/plain_bridge.html expects. The
 * yardstick of the bridge's cost per call. */
static void echo(WebKitUserContentManager *m, WebKitJavascriptResult *r, gpointer d) {
  (void)m; (void)d;
  JSCValue *v = webkit_javascript_result_get_js_value(r);
  if (!jsc_value_is_string(v)) return;
  char *id = jsc_value_to_string(v);
  size_t n = strlen(id);
  if (n > 0 && n < 16 && strspn(id, "0123456789") == n) {
    char *script = g_strdup_printf("window.__echo(%s,'1.5.1');", id);
    webkit_web_view_evaluate_javascript(view, script, -1, NULL, NULL, NULL, NULL, NULL);
    g_free(script);
  }
  g_free(id);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  const char *page = argc > 1 ? argv[1] : getenv("BARE_PAGE");
  WebKitMemoryPressureSettings *pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, WEB_PROCESS_MEMORY_LIMIT_MIB);
  WebKitWebContext *ctx = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, NULL));
  webkit_memory_pressure_settings_free(pressure);
  trust_test_certificate(ctx);
  webkit_web_context_set_automation_allowed(ctx, TRUE);
  g_signal_connect(ctx, "automation-started", G_CALLBACK(automation_started), NULL);
  WebKitUserContentManager *ucm = webkit_user_content_manager_new();
  if (getenv("BARE_ECHO")) {
    webkit_user_content_manager_register_script_message_handler(ucm, "echo");
    g_signal_connect(ucm, "script-message-received::echo", G_CALLBACK(echo), NULL);
  }
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm,
                                      "is-controlled-by-automation", TRUE, NULL));
  g_object_unref(ucm);
  if (compositing_off())
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 420, 780);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(view, "close", G_CALLBACK(gtk_widget_destroy), win);
  gtk_widget_show_all(win);
  webkit_web_view_load_uri(view, page);
  gtk_main();
  return 0;
}
