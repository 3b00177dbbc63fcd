// Language texts used as formats: their conversions are read, and a text
// that does not fit its use gives way to the English one.
#include "core/Language.h"
#include "gui/LanguageFormat.h"
#include "tests/support/gui/GuiTest.h"

using namespace testing_support;

namespace {

TEST(LanguageFormat, ConversionsAreReadInOrder) {
    struct Case {
        const char* format;
        bool ok;
        const char* conversions;
    };
    const Case cases[] = {
        {"%d sec ago", true, "d"},
        {"il y a %d s", true, "d"},
        {"no placeholder", true, ""},
        {"100%% sure, %i", true, "d"},
        {"%s (%u)", true, "su"},
        {"%-5.2f|%04x|%c|%+d", true, "fucd"},
        {"%s sec ago", true, "s"},
        {"%d %d", true, "dd"},
        {"%ld", false, ""},   // length modifiers are not allowed
        {"%1$d", false, ""},  // nor positions
        {"%*d", false, ""},   // nor widths from the arguments
        {"%n", false, ""},    // nor writing conversions
        {"%p", false, ""},
        {"ends with %", false, ""},
        {"%-", false, ""},
    };
    for (const Case& c : cases) {
        wxString conversions;
        EXPECT_EQ(formatConversions(c.format, &conversions), c.ok) << c.format;
        if (c.ok) {
            EXPECT_EQ(conversions, c.conversions) << c.format;
        }
    }
}

TEST(LanguageFormat, ATextThatDoesNotFitGivesWayToTheEnglishOne) {
    setLanguage("EN-US");
    EXPECT_EQ(checkedLanguageFormat("LATENCY_NSEC_AGO", "d", "fallback %d"), "%d sec ago");
    setLanguage("FR-FR");
    EXPECT_EQ(checkedLanguageFormat("LATENCY_NSEC_AGO", "d", "fallback %d"), "il y a %d s");
    // The title has no placeholder, so it cannot serve as a one-number format.
    EXPECT_EQ(checkedLanguageFormat("LATENCY_GRAPH_TITLE", "d", "fallback %d"), "fallback %d");
    setLanguage("EN-US");
}

TEST(LanguageFormat, EveryLanguagesTimeLabelFitsTheGraph) {
    for (const char* section : {"EN-US", "ZH-CN", "FR-FR", "RU-RU", "DE-DE", "IT-IT", "ES-AR"}) {
        setLanguage(section);
        wxString conversions;
        EXPECT_TRUE(formatConversions(getLanguageString("LATENCY_NSEC_AGO"), &conversions));
        EXPECT_EQ(conversions, "d") << section;
    }
    setLanguage("EN-US");
}

}  // namespace
