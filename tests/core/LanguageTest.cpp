// The process-wide language functions over the built-in table.

#include <gtest/gtest.h>

#include "core/Language.h"

namespace {

class LanguageTest : public ::testing::Test {
protected:
    void TearDown() override { setLanguage(wxString()); }
};

TEST_F(LanguageTest, LooksKeysUpInTheCurrentLanguage) {
    setLanguage("EN-US");
    EXPECT_EQ(getLanguageString("LOGFILE_OPEN_ERROR_MSG"), "The log file %s cannot be opened (%d)");
    EXPECT_EQ(getLanguageString("NO_SUCH_KEY_ANYWHERE"), "NO_SUCH_KEY_ANYWHERE");
    EXPECT_EQ(getLanguageString("QUIT_WHILE_USING_MSG"),
              "You are currently using USB devices.\n\nAre you sure you want to quit?");

    setLanguage("FR-FR");
    EXPECT_EQ(getLanguageString("SETTINGS_DIALOG_TITLE"), wxString::FromUTF8("Param\xc3\xa8tres"));
    setLanguage("RU-RU");
    EXPECT_EQ(getLanguageString("OK_BUTTON_LABEL"), "OK");
    EXPECT_EQ(getLanguageString("CANCEL_BUTTON_LABEL"),
              wxString::FromUTF8("\xd0\x9e\xd1\x82\xd0\xbc\xd0\xb5\xd0\xbd\xd0\xb0"));
}

TEST_F(LanguageTest, UnknownOrUnsetLanguageFallsBackToEnglish) {
    EXPECT_EQ(getLanguageString("GET_SSL_PASSWORD"), "Enter the SSL certificate password:");
    setLanguage("XX-XX");
    EXPECT_EQ(getLanguageString("GET_SSL_PASSWORD"), "Enter the SSL certificate password:");
}

TEST_F(LanguageTest, TranslatesOnlyOnceALanguageIsSet) {
    const wxString text = "<label>KNOWN_HUBS_MENU_ITEM\\tCtrl+D</label>";
    EXPECT_EQ(translateLanguageKeys(text), text);
    setLanguage("EN-US");
    EXPECT_EQ(translateLanguageKeys(text), "<label>_Known Hubs\\tCtrl+D</label>");
    EXPECT_EQ(translateLanguageKeys("<t>LATENCY_GRAPH_TITLE</t>"),
              "<t>Latency (Low &amp; Consistent is best)</t>");
}

}  // namespace
