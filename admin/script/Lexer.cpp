/*
 * Turns script source into tokens, one token per call. next skips blanks and comments, resets the
 * caller's token, and then scanToken picks a token kind from the first character; string literals
 * go to scanStringText and scanStringPiece. Two pieces of state last across calls. annotation_
 * gathers '#' comment lines until the next token that is not a newline takes them. braces_ keeps
 * one brace count per open string interpolation, so the `}` that ends an interpolation resumes the
 * literal's text.
 */
#include "admin/script/Lexer.h"

#include <cctype>
#include <cstring>

#include "admin/script/LiteralScan.h"

namespace vnx::script {

namespace {

bool isIdentStart(char ch) {
    return std::isalpha(static_cast<unsigned char>(ch)) != 0 || ch == '_';
}
bool isIdentChar(char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '_';
}

const char* const kOperators[] = {
    "<<=", ">>=", "::", "..", ":=", "==", "!=", "<=", ">=", "<<", ">>", "&&",
    "||",  "+=",  "-=", "*=", "/=", "%=", "&=", "|=", "^=", "++", "--", "+",
    "-",   "*",   "/",  "%",  "<",  ">",  "=",  "!",  "~",  "&",  "|",  "^",
    "?",   ":",   ".",  ",",  ";",  "(",  ")",  "[",  "]",  "{",  "}",
};

}  // namespace

Lexer::Lexer(const std::string& source, const std::string& fileName) : c_{source, fileName} {
    // A UTF-8 byte order mark before a script's text is not part of it.
    if (c_.src.compare(0, 3, "\xEF\xBB\xBF") == 0)
        c_.pos = 3;
}

// The caller reuses one token between calls, so every field is reset before scanning.
void Lexer::next(Token& t) {
    skipSpaceAndComments();
    t.text.clear();
    t.quoted = false;
    t.number = Number{};
    t.annotation.clear();
    t.line = c_.line;
    t.column = c_.column;
    t.offset = c_.pos;
    if (!c_.more()) {
        // Text that ends while an interpolation is open means a `${` never got its closing `}` and
        // quote.
        if (!braces_.empty())
            c_.fail("Unclosed quoted string");
        t.kind = Tok::End;
        t.end = c_.pos;
        return;
    }
    scanToken(t);
    t.end = c_.pos;
    // Newline tokens leave the collected comments in place, so '#' lines above a statement reach
    // its first token across the newlines between them.
    if (t.kind != Tok::Newline) {
        t.annotation.swap(annotation_);
        annotation_.clear();
    }
}

void Lexer::skipSpaceAndComments() {
    while (c_.more()) {
        const char ch = c_.peek();
        if (ch == ' ' || ch == '\t' || ch == '\f' || ch == '\v' ||
            (ch == '\r' && c_.peek(1) != '\n')) {
            c_.advance();
        } else if (ch == '#' || (ch == '/' && c_.peek(1) == '/')) {
            const std::size_t begin = c_.pos;
            while (c_.more() && c_.peek() != '\n')
                c_.advance();
            if (ch == '#') {
                annotation_.append(c_.src, begin, c_.pos - begin);
                annotation_ += '\n';
            }
        } else if (ch == '/' && c_.peek(1) == '*') {
            c_.advance();
            c_.advance();
            while (c_.more() && !(c_.peek() == '*' && c_.peek(1) == '/'))
                c_.advance();
            c_.advance();
            c_.advance();
        } else {
            return;
        }
    }
}

void Lexer::scanToken(Token& t) {
    const char ch = c_.peek();
    if (ch == '\n' || (ch == '\r' && c_.peek(1) == '\n')) {
        if (ch == '\r')
            c_.advance();
        c_.advance();
        t.kind = Tok::Newline;
        return;
    }
    if (isIdentStart(ch)) {
        const std::size_t begin = c_.pos;
        while (isIdentChar(c_.peek()))
            c_.advance();
        t.kind = Tok::Identifier;
        t.text.assign(c_.src, begin, c_.pos - begin);
        return;
    }
    // A backtick name ends at the next backtick on the same line; reaching a newline or the end of
    // the text fails.
    if (ch == '`') {
        c_.advance();
        const std::size_t begin = c_.pos;
        while (c_.more() && c_.peek() != '`' && c_.peek() != '\n')
            c_.advance();
        if (c_.peek() != '`')
            c_.fail("Missing closing backtick");
        t.kind = Tok::Identifier;
        t.quoted = true;
        t.text.assign(c_.src, begin, c_.pos - begin);
        c_.advance();
        return;
    }
    // ".5" starts a number, while a '.' not followed by a digit stays an operator.
    if (std::isdigit(static_cast<unsigned char>(ch)) ||
        (ch == '.' && std::isdigit(static_cast<unsigned char>(c_.peek(1))))) {
        const std::size_t begin = c_.pos;
        t.kind = Tok::Number;
        t.number = scanNumber(c_);
        t.text.assign(c_.src, begin, c_.pos - begin);
        return;
    }
    if (ch == '"') {
        c_.advance();
        scanStringPiece(t, true);
        return;
    }
    if (ch == '\'') {
        t.kind = Tok::Char;
        t.number = Number::of<char>(scanChar(c_));
        return;
    }
    // Example: in "a${ {x} }b" the interpolation pushes 0, the inner '{' raises it to 1, its '}'
    // lowers it to 0, and the next '}' pops the entry and lexes "b" as StringEnd.
    if (!braces_.empty() && (ch == '{' || ch == '}')) {
        // Inside an interpolation, braces pair up; the `}` that closes the
        // interpolation itself goes back to the literal's text.
        if (ch == '{') {
            ++braces_.back();
        } else if (braces_.back() == 0) {
            braces_.pop_back();
            c_.advance();
            scanStringPiece(t, false);
            return;
        } else {
            --braces_.back();
        }
    }
    t.kind = Tok::Op;
    // Longer operators come before their prefixes, so "<<=" is taken whole before "<<" or "<" can
    // match; a new operator placed after a prefix of itself would never be produced.
    for (const char* op : kOperators) {
        const std::size_t n = std::strlen(op);
        if (c_.src.compare(c_.pos, n, op) == 0) {
            t.text = op;
            for (std::size_t i = 0; i < n; ++i)
                c_.advance();
            return;
        }
    }
    // Anything else stays a one-character token the parser cannot use, so
    // the statement around it fails with the parser's own message.
    t.text = std::string(1, ch);
    c_.advance();
}

// scanStringText reports whether the piece stopped at `${`; a piece after an opening quote becomes
// String or StringBegin, and a piece after an interpolation becomes StringEnd or StringMiddle.
void Lexer::scanStringPiece(Token& t, bool opening) {
    const bool interpolation = scanStringText(c_, t.text);
    if (interpolation)
        braces_.push_back(0);
    if (opening)
        t.kind = interpolation ? Tok::StringBegin : Tok::String;
    else
        t.kind = interpolation ? Tok::StringMiddle : Tok::StringEnd;
}

}  // namespace vnx::script
