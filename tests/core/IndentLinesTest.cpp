/*
 * Checks that indentLines drops each line's own leading whitespace and its empty lines, then puts
 * count blanks before each kept line and ends it with a newline.
 */
#include <gtest/gtest.h>

#include "core/IndentLines.h"

namespace {

TEST(IndentLines, IndentsEveryNonEmptyLineByExactlyCountBlanks) {
    const struct {
        const char* text;
        unsigned count;
        const char* expected;
    } cases[] = {
        {"one\n\n   three", 2, "  one\n  three\n"},
        {"a\nb\n", 1, " a\n b\n"},
        {"\tx\n\n\n", 0, "x\n"},
        {"", 4, ""},
        {"\n\n", 4, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(indentLines(c.text, c.count), c.expected) << c.text;
    }
}

}  // namespace
