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
