/*
 * Tests the two cutters: cutUtf8 trims a UTF-8 byte string to a byte limit without splitting a
 * multi-byte character and then appends the mark, while cutText trims a wxString by characters,
 * with kShownTextLimit as its default bound. Each Utf8Case row is one parameterised run, named
 * after its name field.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/TextCut.h"

namespace {

// The three-byte mark a cut ends with, the same ellipsis cutText appends.
const std::string kMark = "\xe2\x80\xa6";

struct Utf8Case {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string expected;
};

class CutUtf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(CutUtf8Test, KeepsWholeCharactersWithinTheLimit) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(cutUtf8(c.text, c.limit), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutUtf8Test,
    testing::Values(Utf8Case{"ShorterKept", "hub", 4, "hub"},
                    Utf8Case{"ExactKept", "hubs", 4, "hubs"},
                    Utf8Case{"LongerCut", "hub says", 3, "hub" + kMark},
                    // "ä" is two bytes: a limit inside it cuts before it.
                    Utf8Case{"InsideTwoByteCharacter", "G\xc3\xa4rten", 2, "G" + kMark},
                    Utf8Case{"AfterTwoByteCharacter", "G\xc3\xa4rten", 3, "G\xc3\xa4" + kMark},
                    // "€" is three bytes.
                    Utf8Case{"InsideThreeByteCharacter", "\xe2\x82\xac\xe2\x82\xac", 5,
                             "\xe2\x82\xac" + kMark},
                    // Bytes that are no UTF-8 lose at most three more.
                    Utf8Case{"NotUtf8", std::string(10, '\x80'), 8, std::string(5, '\x80') + kMark},
                    Utf8Case{"ZeroLimit", "x", 0, kMark}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(CutTextTest, CutsCharactersNotBytesAndEndsWithTheEllipsis) {
    const wxString text = wxString::FromUTF8("\xc3\xa4\xc3\xb6\xc3\xbc") + "abc";
    // Three two-byte characters and "abc" are six characters but nine bytes, so a limit of 6 keeps
    // the text whole.
    EXPECT_EQ(cutText(text, 6), text);
    EXPECT_EQ(cutText(text, 2), wxString::FromUTF8("\xc3\xa4\xc3\xb6\xe2\x80\xa6"));
}

TEST(CutTextTest, DefaultBoundIsTheShownTextLimit) {
    const wxString text(wxUniChar('x'), kShownTextLimit + 100);
    const wxString cut = cutText(text);
    // The kept characters plus the one-character mark give kShownTextLimit + 1.
    EXPECT_EQ(cut.length(), kShownTextLimit + 1);
    EXPECT_EQ(cut.Last(), wxUniChar(0x2026));
    // A text of exactly the limit comes back unchanged, without the mark.
    EXPECT_EQ(cutText(text.Left(kShownTextLimit)), text.Left(kShownTextLimit));
}

}  // namespace
