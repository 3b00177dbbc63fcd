// What the window makes of a box's text and style.
#include <gtest/gtest.h>

#include "gui/MessageBoxText.h"

namespace {

TEST(MessageBoxText, KeepsLineBreaksAndReplacesOtherControlCharacters) {
    const struct {
        const char* message;
        const char* box;
        const char* row;
    } cases[] = {
        {"plain", "plain", "plain"},
        {"There was an error using this device.\nBusy",
         "There was an error using this device.\nBusy",
         "There was an error using this device. Busy"},
        {"a\r\nb", "a\nb", "a b"},
        {"hub\x1b[31mred", "hub?[31mred", "hub?[31mred"},
        {"tab\there", "tab?here", "tab?here"},
        {"cr\ronly", "cr?only", "cr?only"},
        {"del\x7f", "del?", "del?"},
        {"\n", "\n", " "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageBoxText(c.message), c.box) << c.message;
        EXPECT_EQ(messageListRowText(c.message), c.row) << c.message;
    }
    // C1 controls too (a hub's text arrives as Unicode).
    EXPECT_EQ(messageBoxText(wxString::FromUTF8("x\xC2\x85y")), "x?y");
    EXPECT_EQ(messageListRowText(wxString::FromUTF8("\xC3\xA9t\xC3\xA9")),
              wxString::FromUTF8("\xC3\xA9t\xC3\xA9"));
    // The characters that reorder text (a right-to-left override would show
    // "evil" as "live"), and their neighbours, which are ordinary text.
    const struct {
        wxUint32 character;
        bool replaced;
    } reordering[] = {
        {0x200e, true},  {0x200f, true},  {0x202a, true},  {0x202b, true},  {0x202c, true},
        {0x202d, true},  {0x202e, true},  {0x2066, true},  {0x2067, true},  {0x2068, true},
        {0x2069, true},  {0x200d, false}, {0x2010, false}, {0x2029, false}, {0x202f, false},
        {0x2065, false}, {0x206a, false},
    };
    for (const auto& c : reordering) {
        wxString text = "evil";
        text.insert(2, wxUniChar(c.character));
        const wxString expected = c.replaced ? wxString("ev?il") : text;
        EXPECT_EQ(messageBoxText(text), expected) << std::hex << c.character;
        EXPECT_EQ(messageListRowText(text), expected) << std::hex << c.character;
    }
}

// A box lays a long line out broken into lines of the box's width, so a
// hub's notice without line breaks stays on the screen, its end too. The
// box's text itself keeps its lines whole: a field that shows a longer text
// wraps them at its own width.
TEST(MessageBoxText, TheBoxsLayoutBreaksLongLinesAtABlankOrAtTheLineLength) {
    const wxString word(wxUniChar('w'), kBoxLineLength - 10);
    const wxString unbroken(wxUniChar('x'), 2 * kBoxLineLength + 5);
    const struct {
        wxString message;
        wxString box;
    } cases[] = {
        {wxString(wxUniChar('a'), kBoxLineLength), wxString(wxUniChar('a'), kBoxLineLength)},
        {word + " " + word, word + "\n" + word},
        {word + " " + word + "\n" + "short", word + "\n" + word + "\nshort"},
        {unbroken, unbroken.Left(kBoxLineLength) + "\n" +
                       unbroken.Mid(kBoxLineLength, kBoxLineLength) + "\n" +
                       unbroken.Mid(2 * kBoxLineLength)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boxLayoutText(c.message), c.box) << c.message;
        EXPECT_EQ(messageBoxText(c.message), c.message) << c.message;
    }
    // The list's row stays one line.
    EXPECT_EQ(messageListRowText(word + " " + word), word + " " + word);
}

// A field that wraps a box's long text gets places to wrap a word longer
// than a line at, spaces of no width every ten characters; everything else
// stays as it was.
TEST(MessageBoxText, AWordLongerThanALineGetsPlacesToWrapItForTheField) {
    const wxString breakHere(wxUniChar(0x200B));
    const wxString line(wxUniChar('d'), kBoxLineLength);
    wxString placed;
    for (size_t i = 0; i < kBoxLineLength; i += 10)
        placed += (i > 0 ? breakHere : wxString()) + line.Mid(i, 10);
    const wxString prose = "The hub is down for maintenance tonight.\nBack at six.";
    const struct {
        wxString text;
        wxString field;
    } cases[] = {
        {prose, prose},
        {line, line},
        {line + "d", placed + breakHere + "d"},
        {"Notice 1 " + line + "dd end\n" + line,
         "Notice 1 " + placed + breakHere + "dd end\n" + line},
    };
    for (const auto& c : cases)
        EXPECT_EQ(breakLongWords(c.text), c.field) << c.text;
}

TEST(MessageListImage, FollowsTheIconBitsOfTheStyle) {
    const struct {
        long style;
        int image;
    } cases[] = {
        {516, 0},            // OK, error icon
        {260, 1},            // OK, warning icon
        {2052, 2},           // OK, information icon
        {0x200 | 0x100, 0},  // both: error wins
        {4, 2},              // no icon bit
        {0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageListImage(c.style), c.image) << c.style;
}

}  // namespace
