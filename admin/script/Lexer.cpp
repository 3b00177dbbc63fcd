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

class Lexer {
public:
    Lexer(const std::string& src, const std::string& fileName, SourcePos start,
          std::size_t baseOffset)
        : c_{src, fileName}, base_(baseOffset) {
        c_.line = start.line;
        c_.column = start.column;
    }

    std::vector<Token> run() {
        std::vector<Token> out;
        // A UTF-8 byte order mark before a script's text is not part of it.
        if (base_ == 0 && c_.src.compare(0, 3, "\xEF\xBB\xBF") == 0)
            c_.pos = 3;
        for (;;) {
            skipSpaceAndComments();
            Token t;
            t.line = c_.line;
            t.column = c_.column;
            t.offset = base_ + c_.pos;
            if (!c_.more()) {
                t.kind = Tok::End;
                t.end = base_ + c_.pos;
                out.push_back(std::move(t));
                return out;
            }
            scanToken(t);
            t.end = base_ + c_.pos;
            for (StringPart& p : t.parts)
                p.offset += base_;
            if (t.kind != Tok::Newline) {
                t.annotation = std::move(annotation_);
                annotation_.clear();
            }
            out.push_back(std::move(t));
        }
    }

private:
    void skipSpaceAndComments() {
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
                    annotation_ += c_.src.substr(begin, c_.pos - begin);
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

    void scanToken(Token& t) {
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
            t.text = c_.src.substr(begin, c_.pos - begin);
            return;
        }
        if (ch == '`') {
            c_.advance();
            const std::size_t begin = c_.pos;
            while (c_.more() && c_.peek() != '`' && c_.peek() != '\n')
                c_.advance();
            if (c_.peek() != '`')
                c_.fail("Missing closing backtick");
            t.kind = Tok::Identifier;
            t.quoted = true;
            t.text = c_.src.substr(begin, c_.pos - begin);
            c_.advance();
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(ch)) ||
            (ch == '.' && std::isdigit(static_cast<unsigned char>(c_.peek(1))))) {
            const std::size_t begin = c_.pos;
            t.kind = Tok::Number;
            t.number = scanNumber(c_);
            t.text = c_.src.substr(begin, c_.pos - begin);
            return;
        }
        if (ch == '"') {
            t.kind = Tok::String;
            scanString(c_, t);
            return;
        }
        if (ch == '\'') {
            t.kind = Tok::Char;
            t.number = Number::of<char>(scanChar(c_));
            return;
        }
        t.kind = Tok::Op;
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

    Cursor c_;
    std::size_t base_;
    std::string annotation_;
};

}  // namespace

std::vector<Token> lex(const std::string& source, const std::string& fileName, SourcePos start,
                       std::size_t baseOffset) {
    return Lexer(source, fileName, start, baseOffset).run();
}

}  // namespace vnx::script
