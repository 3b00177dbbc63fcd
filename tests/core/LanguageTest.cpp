// The process-wide language functions over the built-in table.

#include <gtest/gtest.h>

#include "core/Language.h"
#include "tests/support/LogCapture.h"

namespace {

class LanguageTest : public ::testing::Test {
protected:
    // Resets the process-wide language to the empty code after every test, so a language chosen
    // here never carries into later tests; the cases table shows that the empty code gives English
    // without a warning.
    void TearDown() override { setLanguage(wxString()); }
};

TEST_F(LanguageTest, LooksKeysUpInTheCurrentLanguage) {
    setLanguage("EN-US");
    EXPECT_EQ(getLanguageString("LOGFILE_OPEN_ERROR_MSG"), "The log file %s cannot be opened (%d)");
    // A key the table lacks comes back unchanged as its own text, so a caller always has something
    // to show.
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

// A code as a configuration written by hand may spell it selects its
// language; one the table lacks is said once, and every text, the layout's
// labels too, is English.
TEST_F(LanguageTest, AnyLetterCaseSelectsTheLanguageAndAnUnknownOneIsEnglish) {
    // The key sits inside markup next to an escaped tab; only the key itself is replaced.
    const wxString text = "<label>KNOWN_HUBS_MENU_ITEM\\tCtrl+D</label>";
    const wxString english = "<label>_Known Hubs\\tCtrl+D</label>";
    const struct {
        const char* code;
        const char* title;  // of the settings dialog, UTF-8
        bool translated;    // the text above is no longer English
        bool logged;
    } cases[] = {
        {"", "Settings", false, false},
        {"FR-FR", "Param\xc3\xa8tres", true, false},
        {"fr-fr", "Param\xc3\xa8tres", true, false},
        {"xx-yy", "Settings", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh capture for each case, so the record count checked below covers only this case's
        // setLanguage call.
        testing_support::LogCapture log;
        setLanguage(c.code);
        EXPECT_EQ(getLanguageString("SETTINGS_DIALOG_TITLE"), wxString::FromUTF8(c.title));
        const wxString translated = translateLanguageKeys(text);
        EXPECT_FALSE(translated.Contains("KNOWN_HUBS_MENU_ITEM")) << translated;
        // For the empty code and the unknown one, the result must equal the English layout
        // exactly; for either spelling of FR-FR it must differ.
        EXPECT_EQ(translated != english, c.translated) << translated;
        EXPECT_EQ(log.records().size(), c.logged ? 1u : 0u) << log.text();
        // Only the unknown code is reported, exactly once, as a warning that names the code in
        // quotes.
        EXPECT_EQ(log.contains(wxLOG_Warning,
                               wxString::Format("\"%s\" is not in the language table", c.code)),
                  c.logged)
            << log.text();
    }
}

TEST_F(LanguageTest, TranslatesWholeKeysOfTheLanguage) {
    const wxString text = "<label>KNOWN_HUBS_MENU_ITEM\\tCtrl+D</label>";
    setLanguage("EN-US");
    EXPECT_EQ(translateLanguageKeys(text), "<label>_Known Hubs\\tCtrl+D</label>");
    // The expected output holds &amp;, so the text inserted into markup carries an escaped
    // ampersand.
    EXPECT_EQ(translateLanguageKeys("<t>LATENCY_GRAPH_TITLE</t>"),
              "<t>Latency (Low &amp; Consistent is best)</t>");
}

}  // namespace
