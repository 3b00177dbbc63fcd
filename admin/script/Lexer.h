// Splits script source into tokens: identifiers, numbers with their C++ type,
// string literals already split at `${...}`, chars, operators and the
// newlines that end statements.
#pragma once

#include <string>
#include <vector>

#include "admin/script/Number.h"

namespace vnx::script {

enum class Tok { End, Newline, Identifier, Number, String, Char, Op };

// A piece of a string literal: text with escapes decoded, or the source of an
// interpolated expression.
struct StringPart {
    bool isExpr = false;
    std::string text;
    int line = 0;
    int column = 0;
    std::size_t offset = 0;  // of an expression's text in the whole source
};

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier name, operator, or the literal's source
    int line = 1;
    int column = 1;
    std::size_t offset = 0;  // byte range in the source
    std::size_t end = 0;
    bool quoted = false;  // a `backtick` identifier, never a keyword
    Number number;
    std::vector<StringPart> parts;  // for String: decoded text and expressions
    std::string annotation;         // `#` comment lines right before this token
};

struct SourcePos {
    int line = 1;
    int column = 1;
};

// Throws EvalError (a parse error at the offending position) for malformed
// literals. `start` and `baseOffset` tell where `source` begins in its file,
// for interpolated expressions lexed on their own.
std::vector<Token> lex(const std::string& source, const std::string& fileName, SourcePos start = {},
                       std::size_t baseOffset = 0);

}  // namespace vnx::script
