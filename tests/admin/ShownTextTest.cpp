// What a script hands the toolkit to show is cut to a bound, by characters,
// with the ellipsis: a character is never cut in two, and only the bytes the
// kept characters take are converted.
#include <gtest/gtest.h>

#include <string>

#include "admin/ShownText.h"

namespace {

const wxString kMark = wxString::FromUTF8("\xe2\x80\xa6");

TEST(ShownTextTest, ATextLongerThanItsBoundKeepsItsFirstCharactersAndTheEllipsis) {
    const std::string e = "\xc3\xa9";             // two bytes in UTF-8
    const std::string clef = "\xf0\x9d\x84\x9e";  // four bytes in UTF-8
    const struct {
        const char* name;
        std::string bytes;
        std::size_t limit;
        wxString shown;
        bool cut;
    } cases[] = {
        {"at the bound", std::string(8, 'x'), 8, wxString(8, 'x'), false},
        {"one past the bound", std::string(9, 'x'), 8, wxString(8, 'x') + kMark, true},
        {"two-byte characters", e + e + e, 2, wxString::FromUTF8(e + e) + kMark, true},
        // Far longer than the bound: only a prefix is converted, and the
        // prefix may end inside a character.
        {"a long text of four-byte characters",
         [&] {
             std::string text;
             for (int i = 0; i < 1000; ++i)
                 text += clef;
             return text;
         }(),
         5, wxString::FromUTF8(clef + clef + clef + clef + clef) + kMark, true},
        {"a long text of mixed widths",
         [&] {
             std::string text;
             for (int i = 0; i < 1000; ++i)
                 text += (i % 2 ? e : clef) + "x";
             return text;
         }(),
         3, wxString::FromUTF8(clef + "x" + e) + kMark, true},
        {"bytes that are no UTF-8", std::string(100, '\xff'), 3, wxString(), true},
    };
    for (const auto& c : cases) {
        bool cut = !c.cut;
        const wxString shown = shownText(c.bytes, ScriptEncoding::Utf8, c.limit, &cut);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(cut, c.cut) << c.name;
        // A text the script holds already is cut the same way.
        const wxString whole = wxString::FromUTF8(c.bytes.data(), c.bytes.size());
        if (!whole.empty()) {
            EXPECT_EQ(shownText(whole, c.limit), c.shown) << c.name;
        }
    }
}

}  // namespace
