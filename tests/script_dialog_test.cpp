// The words and the look of the shell's own script dialogs: the page's
// language picks the buttons, its report is read defensively, and the page's
// message is shown whole or cut at a character.
#include <gtest/gtest.h>

#include <string>

#include "shell/script_dialog.hpp"

namespace morvane {
namespace {

TEST(ScriptDialog, ButtonsSpeakThePagesLanguage) {
  struct Case {
    const char* lang;
    const char* ok;
    const char* cancel;
    const char* leave;
  };
  const Case cases[] = {
      {"", "Tamam", "İptal", "Sayfadan ayrıl"},  // the page has not said: the language it starts in
      {"tr", "Tamam", "İptal", "Sayfadan ayrıl"},
      {"TR-tr", "Tamam", "İptal", "Sayfadan ayrıl"},
      {"en", "OK", "Cancel", "Leave page"},
      {"en-GB", "OK", "Cancel", "Leave page"},
      {"it", "OK", "Annulla", "Lascia la pagina"},
      {"es", "Aceptar", "Cancelar", "Salir de la página"},
      {"ES-419", "Aceptar", "Cancelar", "Salir de la página"},
      {"de", "OK", "Cancel", "Leave page"},  // a language the page lacks: its English fallback
      {"-tr", "Tamam", "İptal", "Sayfadan ayrıl"},  // no language before the subtag: as if none were said
      {"tra", "OK", "Cancel", "Leave page"},
  };
  for (const auto& c : cases) {
    const DialogTexts& t = dialog_texts(c.lang);
    EXPECT_STREQ(t.ok, c.ok) << c.lang;
    EXPECT_STREQ(t.cancel, c.cancel) << c.lang;
    EXPECT_STREQ(t.leave, c.leave) << c.lang;
  }
}

TEST(ScriptDialog, ThePageScriptsReportIsReadDefensively) {
  const PageLook before{"tr", true};
  struct Case {
    const char* what;
    const char* report;
    std::string lang;
    bool dark;
  };
  const Case cases[] = {
      {"both", R"({"lang":"en-GB","dark":false})", "en-GB", false},
      {"ground unreadable", R"({"lang":"es","dark":null})", "es", true},
      {"no language yet", R"({"lang":"","dark":false})", "", false},
      {"language not a tag", R"({"lang":"en\"><b>","dark":false})", "tr", false},
      {"language too long", R"({"lang":"abcdefghijklmnopqrstuvwxyz0123456789","dark":true})", "tr", true},
      {"wrong types", R"({"lang":7,"dark":"no"})", "tr", true},
      {"not an object", R"(["en",false])", "tr", true},
      {"nothing", "null", "tr", true},
  };
  for (const auto& c : cases) {
    const PageLook look = read_page_look(nlohmann::json::parse(c.report), before);
    EXPECT_EQ(look.lang, c.lang) << c.what;
    EXPECT_EQ(look.dark, c.dark) << c.what;
  }
}

TEST(ScriptDialog, TheMessageIsShownWholeOrCutAtACharacter) {
  EXPECT_EQ(dialog_message("Kotu_Biri kullanıcısını kalıcı olarak banlıyorsunuz. Emin misiniz?"),
            "Kotu_Biri kullanıcısını kalıcı olarak banlıyorsunuz. Emin misiniz?");
  EXPECT_EQ(dialog_message(""), "");
  // "ş" is two bytes: a cut inside it moves before it.
  EXPECT_EQ(dialog_message("abşcd", 3), "ab…");
  EXPECT_EQ(dialog_message("abşcd", 4), "abş…");
  EXPECT_EQ(dialog_message("abşcd", 6), "abşcd");
  EXPECT_EQ(dialog_message(std::string(100000, 'x')).size(), 2000u + std::string("…").size());
  // Bytes that are not UTF-8 (the toolkit would draw nothing) become U+FFFD.
  EXPECT_EQ(dialog_message(std::string("a\xff" "b\xc3", 4)), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace morvane
