#pragma once
// The page's alert, confirm and prompt, and the question before a page is
// left, drawn by the shell as the program's own dialogs: the program's name as
// title, the buttons in the page's language, dark when the page is dark.
// (The engine's own dialog is titled with the page's address, speaks the
// toolkit's language and ignores the page's look.)
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace morvane {

// How the page looks, as the page script reports it.
struct PageLook {
  std::string lang;  // the root element's language tag ("tr", "en-GB"); empty until the page has said
  bool dark = true;  // the window's own ground is dark until the page says otherwise
};

// The look after the page script's report {lang, dark} (`dark` null: the
// page's ground could not be read, the last answer stands). Anything
// unreadable in the report leaves that part as it was; a language is a tag
// of letters, digits and '-' of at most 35 characters.
PageLook read_page_look(const nlohmann::json& report, const PageLook& before);

// The dialogs' own words.
struct DialogTexts {
  const char* ok;
  const char* cancel;
  const char* stay;            // before a page is left: keep it
  const char* leave;           // …: leave it
  const char* leave_question;  // the question itself
};

// The words in the language of `lang` (its primary subtag, any case): one of
// the interface's languages (tr, en, it, es); Turkish, the language the
// interface starts in, while the page has not said; English, the page's own
// fallback, for any other language.
const DialogTexts& dialog_texts(std::string_view lang);

// The page's message as a dialog shows it: at most `max_bytes` of it, cut
// before a character that does not fit (then ending in "…"); bytes that are
// not UTF-8 become U+FFFD, so the toolkit draws the text at all.
std::string dialog_message(std::string_view message, size_t max_bytes = 2000);

// What the dialogs of one web view need; outlives the view.
struct ScriptDialogs {
  GtkWindow* parent = nullptr;
  WebKitWebView* view = nullptr;  // set by attach_script_dialogs; null once the view is gone
  std::string title;  // the program's name
  std::string token;  // the page bridge's token: the page script's look reports carry it
  PageLook look;

  ScriptDialogs() = default;
  ScriptDialogs(const ScriptDialogs&) = delete;
  ScriptDialogs& operator=(const ScriptDialogs&) = delete;
  ~ScriptDialogs();
};

// Takes over the script dialogs of `view` (its `script-dialog` signal) and
// listens for the page script's look reports (the `morvaneLook` message
// channel of the view's content manager), kept in `dialogs`.
void attach_script_dialogs(ScriptDialogs& dialogs, WebKitWebView* view);

}  // namespace morvane
