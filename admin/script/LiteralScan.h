// Reading of number, string and char literals for the lexer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "admin/script/Number.h"

namespace vnx::script {

// A cursor over the source that keeps line and column.
struct Cursor {
    const std::string& src;
    const std::string& fileName;
    std::size_t pos = 0;
    int line = 1;
    int column = 1;

    bool more() const { return pos < src.size(); }
    char peek(std::size_t ahead = 0) const {
        return pos + ahead < src.size() ? src[pos + ahead] : '\0';
    }
    void advance();
    [[noreturn]] void fail(const std::string& reason) const;
};

// At a digit, or a '.' followed by a digit.
Number scanNumber(Cursor& c);
// Inside a string literal: appends its text, escapes decoded, up to the
// closing '"' (false) or up to a `${` (true), consuming either.
bool scanStringText(Cursor& c, std::string& text);
// At the opening '\''; the char's value (its first byte).
char scanChar(Cursor& c);

}  // namespace vnx::script
