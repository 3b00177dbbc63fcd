// Splits script source into tokens on demand: identifiers, numbers with their
// C++ type, string literals, chars, operators and the newlines that end
// statements. The parser takes one token at a time, so a long text never
// stands in memory as a list of tokens.
//
// A string literal with `${...}` comes as pieces around the tokens of its
// expressions: StringBegin (the text before the first `${`), the
// expression's tokens, then StringMiddle (the text between a `}` and the next
// `${`) or StringEnd (the text after the last `}`). Nested literals nest the
// same way, without any text being copied or lexed twice.
#pragma once

#include <string>
#include <vector>

#include "admin/script/LiteralScan.h"
#include "admin/script/Number.h"

namespace vnx::script {

enum class Tok {
    End,
    Newline,
    Identifier,
    Number,
    String,
    Char,
    Op,
    StringBegin,
    StringMiddle,
    StringEnd,
};

struct Token {
    Tok kind = Tok::End;
    // Identifier name, operator, a number's source, or a string (piece)'s
    // decoded text.
    std::string text;
    int line = 1;
    int column = 1;
    std::size_t offset = 0;  // byte range in the source
    std::size_t end = 0;
    bool quoted = false;  // a `backtick` identifier, never a keyword
    Number number;
    std::string annotation;  // `#` comment lines right before this token
};

class Lexer {
public:
    // Throws EvalError (a parse error at the offending position) for
    // malformed literals. The source must outlive the lexer.
    Lexer(const std::string& source, const std::string& fileName);

    // Fills `t` with the next token; at the end, with End again and again.
    void next(Token& t);

private:
    void skipSpaceAndComments();
    void scanToken(Token& t);
    // After an opening quote or the `}` that closes an interpolation.
    void scanStringPiece(Token& t, bool opening);

    Cursor c_;
    std::string annotation_;
    // One entry per interpolation being lexed: how many `{` are open in it.
    std::vector<unsigned> braces_;
};

}  // namespace vnx::script
