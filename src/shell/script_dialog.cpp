/*
 * Turns the script dialogs a page asks for into modal GTK dialogs and hands the user's choice back
 * to WebKit. Two signals share one ScriptDialogs: look reports update its language and darkness,
 * and each later dialog reads them when it is built. The page's request outlives the signal
 * handler through a reference held in Shown, which lives exactly as long as the widget. Every path
 * to closing ends in the widget's destroy handler, which gives the fallback answer and frees that
 * state.
 */
#include "shell/script_dialog.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>
#include <string>

#include "lib/text.hpp"
#include "shell/bridge.hpp"
#include "shell/page_script.hpp"
#include "shell/web_view_policy.hpp"

namespace morvane {

// ---- the pure part ----------------------------------------------------------------

PageLook read_page_look(const nlohmann::json& report, const PageLook& before) {
  // Starts from the old look, so a missing or refused field keeps its earlier value while the
  // other can still change.
  PageLook look = before;
  if (!report.is_object()) return look;
  const auto lang = report.find("lang");
  if (lang != report.end() && lang->is_string()) {
    const auto& tag = lang->get_ref<const std::string&>();
    // For example "en-GB" passes, while "en_GB" is refused for its underscore. An empty tag passes
    // too and leads dialog_texts back to Turkish.
    const bool well_formed = tag.size() <= 35 && std::all_of(tag.begin(), tag.end(), [](char c) {
                               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                      c == '-';
                             });
    if (well_formed) look.lang = tag;
  }
  const auto dark = report.find("dark");
  if (dark != report.end() && dark->is_boolean()) look.dark = dark->get<bool>();
  return look;
}

const DialogTexts& dialog_texts(std::string_view lang) {
  static const DialogTexts kTr{"Tamam", "İptal", "Sayfada kal", "Sayfadan ayrıl",
                               "Bu sayfadan ayrılmak istediğinize emin misiniz?"};
  static const DialogTexts kEn{"OK", "Cancel", "Stay on page", "Leave page", "Are you sure you want to leave this page?"};
  static const DialogTexts kIt{"OK", "Annulla", "Resta sulla pagina", "Lascia la pagina",
                               "Vuoi davvero lasciare questa pagina?"};
  static const DialogTexts kEs{"Aceptar", "Cancelar", "Quedarse en la página", "Salir de la página",
                               "¿Seguro que quieres salir de esta página?"};
  // Without a '-' the find gives npos and the whole tag is taken: "IT-ch" and "it" both become
  // "it".
  const std::string primary = ascii_lower(lang.substr(0, lang.find('-')));
  if (primary.empty() || primary == "tr") return kTr;
  if (primary == "it") return kIt;
  if (primary == "es") return kEs;
  return kEn;
}

std::string dialog_message(std::string_view message, size_t max_bytes) {
  // Done before measuring, because a replaced byte grows to the three bytes of U+FFFD; the limit
  // counts the repaired text.
  g_autofree char* valid = g_utf8_make_valid(message.data(), static_cast<gssize>(message.size()));
  std::string text(valid);
  if (text.size() <= max_bytes) return text;
  // text[cut] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the cut
  // would split a character, so it moves back to that character's lead byte. With a limit of 4,
  // "abcé" has 5 bytes and text[4] is the second byte of "é"; cut becomes 3 and the result is
  // "abc…". The ellipsis comes on top of the limit.
  size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + "…";
}

// ---- the dialogs ----------------------------------------------------------------

namespace {

constexpr int kMessageWidthChars = 44;

// One dialog on the screen, until its widget is gone.
struct Shown {
  WebKitScriptDialog* dialog;  // owned reference
  GtkEntry* entry = nullptr;   // the prompt's
  bool answered = false;
};

// The page waits until the dialog is closed: every way the widget goes
// (a button, Escape, the window going) answers it once, a "no" unless a
// button said yes.
void answer(Shown& shown, bool yes) {
  // A button answers first and then destroys the widget, whose destroy handler calls this again
  // with a "no"; that second call must not reach the dialog.
  if (shown.answered) return;
  shown.answered = true;
  switch (webkit_script_dialog_get_dialog_type(shown.dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:  // yes: leave the page
      webkit_script_dialog_confirm_set_confirmed(shown.dialog, yes);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:  // no: the prompt gives null
      // OK on an empty field gives the page an empty string, which differs from the null of a
      // cancelled prompt. The entry is read only on a "yes", while its widget still exists.
      webkit_script_dialog_prompt_set_text(shown.dialog, yes && shown.entry ? gtk_entry_get_text(shown.entry) : nullptr);
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  webkit_script_dialog_close(shown.dialog);
}

// A provider added to a style context applies to that widget alone, not its children, hence the
// walk through the whole tree. forall also reaches a container's internal children, which foreach
// would skip.
void style_tree(GtkWidget* widget, gpointer provider) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), style_tree, provider);
}

// The toolkit's theme in the page's variant, for this dialog alone: the
// screen-wide dark preference would also change what the page itself is
// told about the desktop.
void follow_page_look(GtkWidget* dialog, bool dark) {
  g_autofree char* theme = nullptr;
  g_object_get(gtk_widget_get_settings(dialog), "gtk-theme-name", &theme, nullptr);
  // A null variant selects the theme's plain form. The provider belongs to GTK and is not released
  // here.
  GtkCssProvider* variant = gtk_css_provider_get_named(theme && *theme ? theme : "Adwaita", dark ? "dark" : nullptr);
  if (variant) style_tree(dialog, variant);
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  const ScriptDialogs& dialogs = *static_cast<const ScriptDialogs*>(data);
  const DialogTexts& texts = dialog_texts(dialogs.look.lang);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const char* page_message = webkit_script_dialog_get_message(dialog);
  const std::string message = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM
                                  ? std::string(texts.leave_question)
                                  : dialog_message(page_message ? page_message : "");

  // The message goes in as an argument to "%s", since a '%' in the page's text would otherwise be
  // read as a format.
  GtkWidget* widget =
      gtk_message_dialog_new(dialogs.parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", message.c_str());
  GtkDialog* box = GTK_DIALOG(widget);
  gtk_window_set_title(GTK_WINDOW(widget), dialogs.title.c_str());
  // Wrapped to about the narrow window's measure, not one line wider than it.
  GtkWidget* message_area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
  gtk_container_foreach(GTK_CONTAINER(message_area), +[](GtkWidget* child, gpointer) {
    if (GTK_IS_LABEL(child)) gtk_label_set_max_width_chars(GTK_LABEL(child), kMessageWidthChars);
  }, nullptr);
  // The reference keeps the request alive after this handler returns; the destroy handler below
  // drops it and deletes the Shown.
  auto* shown = new Shown{webkit_script_dialog_ref(dialog)};
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      gtk_dialog_add_button(box, texts.ok, GTK_RESPONSE_OK);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      GtkWidget* entry = gtk_entry_new();
      const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
      gtk_entry_set_text(GTK_ENTRY(entry), initial ? initial : "");
      // Enter in the field triggers the default response set below, so it submits the prompt like
      // the OK button.
      gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
      gtk_box_pack_end(GTK_BOX(message_area), entry, FALSE, FALSE, 0);
      shown->entry = GTK_ENTRY(entry);
      gtk_dialog_add_buttons(box, texts.cancel, GTK_RESPONSE_CANCEL, texts.ok, GTK_RESPONSE_OK, nullptr);
      break;
    }
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      gtk_dialog_add_buttons(box, texts.cancel, GTK_RESPONSE_CANCEL, texts.ok, GTK_RESPONSE_OK, nullptr);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      gtk_dialog_add_buttons(box, texts.stay, GTK_RESPONSE_CANCEL, texts.leave, GTK_RESPONSE_OK, nullptr);
      break;
  }
  gtk_dialog_set_default_response(box, GTK_RESPONSE_OK);
  // Must follow the adding of the buttons and the entry, as only widgets already in the tree are
  // styled.
  follow_page_look(widget, dialogs.look.dark);

  // Escape and the window's close button arrive here with a response other than OK and so count as
  // "no". Destroying the widget frees the Shown, so nothing may use it afterwards.
  g_signal_connect(widget, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer p) {
                     answer(*static_cast<Shown*>(p), response == GTK_RESPONSE_OK);
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   shown);
  g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                     std::unique_ptr<Shown> done(static_cast<Shown*>(p));
                     answer(*done, false);
                     webkit_script_dialog_unref(done->dialog);
                   }),
                   shown);
  gtk_widget_show_all(widget);
  // TRUE tells WebKit that the dialog is handled, so it does not show its own.
  return TRUE;
}

// The page script reports its look when it may have changed; only the app's
// own page knows the token.
void on_page_look(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  ScriptDialogs& dialogs = *static_cast<ScriptDialogs*>(data);
  if (!dialogs.view || !is_app_uri(webkit_web_view_get_uri(dialogs.view))) return;
  const auto text = script_message_text(result);
  if (!text) return;
  auto report = read_bridge_message(text->view(), dialogs.token);
  if (!report || report->name != "look" || !report->args) return;
  dialogs.look = read_page_look(*report->args, dialogs.look);
}

}  // namespace

ScriptDialogs::~ScriptDialogs() {
  // Otherwise the view, when finalized later, would write null into this destroyed struct.
  if (view) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
}

// Both signals keep the plain address of `dialogs` and are not disconnected here, so it must stay
// in place for as long as they can fire.
void attach_script_dialogs(ScriptDialogs& dialogs, WebKitWebView* view) {
  dialogs.view = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&dialogs.view));
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &dialogs);
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_in_world(ucm, kLookHandler, kBridgeWorld);
  // The signal's detail must equal the registered handler name, or the reports would not arrive
  // here.
  g_signal_connect(ucm, (std::string("script-message-received::") + kLookHandler).c_str(), G_CALLBACK(on_page_look),
                   &dialogs);
}

}  // namespace morvane
