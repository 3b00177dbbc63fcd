#include <gtest/gtest.h>

#include "core/LanguageTable.h"

namespace {

// A small table in the format of language.txt, with the traps that matter:
// keys that are prefixes of other keys, a key named like a section code, a key
// only in a later section, blanks after "=", XML-special characters.
const char* const TABLE =
    "EN-US\n"
    "GREETING\t\t=Hello\n"
    "ONLY_EN\t\t=English only\n"
    "MULTI\t\t=Line one\\nLine two\n"
    "SPACED\t\t= padded \n"
    "OK\t\t=Okay\n"
    "OK_BUTTON_LABEL\t=OK button\n"
    "AMP\t\t=Fish & <Chips> \"quoted\" 'single'\n"
    "NESTED\t\t=Say GREETING\n"
    "PADDED_KEY\t  =after blanks\n"
    "\n"
    "FR-FR\n"
    "GREETING\t=Bonjour\n"
    "SPACED\t\t=  espac\xc3\xa9  \n"
    "\n"
    "RU-RU\n"
    "GREETING\t=\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n"
    "ONLY_RU\t\t=Russian only\n"
    "FR\t\t=a key, not a section\n"
    "\n";

class LanguageTableTest : public ::testing::Test {
protected:
    LanguageTable table{wxString::FromUTF8(TABLE)};
};

TEST_F(LanguageTableTest, ParsesSectionsInOrderWithTheirEntries) {
    const auto& sections = table.sections();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].code, "EN-US");
    EXPECT_EQ(sections[1].code, "FR-FR");
    EXPECT_EQ(sections[2].code, "RU-RU");
    EXPECT_EQ(sections[0].entries.size(), 9u);
    EXPECT_EQ(sections[0].entries.back().key, "PADDED_KEY");
    EXPECT_EQ(sections[0].entries.back().text, "after blanks");
}

TEST_F(LanguageTableTest, LookupUsesTheSectionThenEnglishThenTheKey) {
    const struct {
        const char* section;
        const char* key;
        const char* expected;  // UTF-8
    } cases[] = {
        {"EN-US", "GREETING", "Hello"},
        {"FR-FR", "GREETING", "Bonjour"},
        {"RU-RU", "GREETING", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        {"FR-FR", "ONLY_EN", "English only"},
        // The code in any letter case.
        {"fr-fr", "GREETING", "Bonjour"},
        {"Ru-rU", "ONLY_RU", "Russian only"},
        // Never another language: a key only in a later section is not found.
        {"FR-FR", "ONLY_RU", "ONLY_RU"},
        {"EN-US", "ONLY_RU", "ONLY_RU"},
        {"RU-RU", "ONLY_RU", "Russian only"},
        // No section, or one that does not exist (even one that is part of
        // another's code): English.
        {"", "GREETING", "Hello"},
        {"FR", "GREETING", "Hello"},
        {"XX-XX", "GREETING", "Hello"},
        // Whole keys only.
        {"EN-US", "GREET", "GREET"},
        {"EN-US", "ING", "ING"},
        {"EN-US", "OK", "Okay"},
        {"EN-US", "OK_BUTTON", "OK_BUTTON"},
        {"EN-US", "US", "US"},
        {"EN-US", "GREETING\t", "GREETING\t"},
        {"EN-US", "", ""},
        {"RU-RU", "FR", "a key, not a section"},
        // Blanks after "=" are part of the text.
        {"EN-US", "SPACED", " padded "},
        {"FR-FR", "SPACED", "  espac\xc3\xa9  "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.lookup(c.section, c.key), wxString::FromUTF8(c.expected))
            << c.section << " / " << c.key;
    }
}

TEST_F(LanguageTableTest, LookupTurnsBackslashNIntoLineBreaks) {
    EXPECT_EQ(table.lookup("EN-US", "MULTI"), "Line one\nLine two");
    EXPECT_EQ(table.lookup("FR-FR", "MULTI"), "Line one\nLine two");  // through the fallback
}

TEST_F(LanguageTableTest, TranslateReplacesWholeKeysWithEscapedTrimmedTexts) {
    const struct {
        const char* section;
        const char* text;
        const char* expected;  // UTF-8
    } cases[] = {
        {"EN-US", "<label>GREETING</label>", "<label>Hello</label>"},
        {"EN-US", "<label>OK_BUTTON_LABEL</label>", "<label>OK button</label>"},
        {"EN-US", "OK|GREETING OK", "Okay|Hello Okay"},
        {"EN-US", "wxID_OK OKAY xOK OK2 GREETINGS", "wxID_OK OKAY xOK OK2 GREETINGS"},
        {"EN-US", "<label>AMP</label>",
         "<label>Fish &amp; &lt;Chips&gt; &quot;quoted&quot; &apos;single&apos;</label>"},
        // Backslash escapes stay as written and never glue onto a key.
        {"EN-US", "MULTI", "Line one\\nLine two"},
        {"EN-US", "GREETING\\tCtrl+G", "Hello\\tCtrl+G"},
        {"EN-US", "\\nGREETING\\n", "\\nHello\\n"},
        {"EN-US", "trailing \\", "trailing \\"},
        // Inserted text is not translated again.
        {"EN-US", "NESTED", "Say GREETING"},
        {"EN-US", "SPACED", "padded"},
        {"FR-FR", "SPACED GREETING", "espac\xc3\xa9 Bonjour"},
        {"fr-fr", "GREETING", "Bonjour"},
        // A key the section lacks, or a section the table lacks, is English:
        // a label never shows its key. Never another language.
        {"FR-FR", "ONLY_EN GREETING", "English only Bonjour"},
        {"FR-FR", "ONLY_RU", "ONLY_RU"},
        {"", "GREETING", "Hello"},
        {"XX-XX", "GREETING OK", "Hello Okay"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.translate(c.section, wxString::FromUTF8(c.text)),
                  wxString::FromUTF8(c.expected))
            << c.section << " / " << c.text;
    }
}

TEST(LanguageTableParsing, EmptyOrMalformedTablesTranslateNothing) {
    EXPECT_TRUE(LanguageTable(wxString()).sections().empty());
    EXPECT_EQ(LanguageTable(wxString()).lookup("EN-US", "KEY"), "KEY");
    EXPECT_EQ(LanguageTable(wxString()).translate("EN-US", "<t>KEY</t>"), "<t>KEY</t>");

    // The first entry of a key wins; lines without "=" are not entries;
    // Windows line ends do not end up in texts.
    const LanguageTable table("EN-US\r\nKEY\t=first\r\nno entry here\r\nKEY\t=second\r\n\r\n");
    ASSERT_EQ(table.sections().size(), 1u);
    EXPECT_EQ(table.sections()[0].entries.size(), 1u);
    EXPECT_EQ(table.lookup("EN-US", "KEY"), "first");
}

}  // namespace
