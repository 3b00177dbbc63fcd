/*
 * Scans numeric, string and character literals from a source cursor that tracks line and column.
 * For a number, scanNumber takes the base from a 0x or 0b prefix, sends decimal fractions and
 * exponents to the floating path, builds integers with an overflow check, reads u and l suffixes,
 * and picks the first C++ integer kind that can hold the value. scanStringText decodes escapes and
 * stops at the closing quote or at a "${" interpolation, so the caller can handle the embedded
 * part and call it again. scanChar decodes a single-quoted literal and keeps its first byte. Every
 * failure throws an EvalError carrying the file name, line and column.
 */
#include "admin/script/LiteralScan.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <vector>

#include "admin/script/Errors.h"

namespace vnx::script {

void Cursor::advance() {
    // At the end of the source nothing moves, so peeking code can call advance without checking
    // first.
    if (pos >= src.size())
        return;
    // A newline starts the next line at column 1, so columns are 1-based.
    if (src[pos] == '\n') {
        ++line;
        column = 1;
    } else {
        ++column;
    }
    ++pos;
}

void Cursor::fail(const std::string& reason) const {
    throw EvalError(reason, fileName, line, column);
}

namespace {

bool isDigitIn(char ch, int base) {
    if (base == 16)
        return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
    if (base == 2)
        return ch == '0' || ch == '1';
    if (base == 8)
        return ch >= '0' && ch <= '7';
    return ch >= '0' && ch <= '9';
}

int digitValue(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    return std::tolower(static_cast<unsigned char>(ch)) - 'a' + 10;
}

std::uint64_t maxOf(NumKind k) {
    // Example: a signed 32-bit kind gives 2^31-1. A 64-bit unsigned kind returns the maximum
    // directly, because shifting 1 left by 64 bits is undefined.
    const int w = bitWidth(k);
    if (isSignedKind(k))
        return (std::uint64_t{1} << (w - 1)) - 1;
    return w >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << w) - 1;
}

// The first C++ type in the standard's list for this literal form that can
// hold the value.
NumKind integerKind(std::uint64_t value, bool decimal, bool isUnsigned, int longs) {
    // Unsuffixed hex, octal and binary literals may fall into unsigned kinds, while unsuffixed
    // decimals stay signed. Example, with a 32-bit Int: 0xFFFFFFFF becomes UInt, while decimal
    // 4294967295 skips UInt and becomes the next signed kind wide enough to hold it.
    std::vector<NumKind> list;
    using K = NumKind;
    if (isUnsigned) {
        if (longs == 0)
            list = {K::UInt, K::ULong, K::ULongLong};
        else if (longs == 1)
            list = {K::ULong, K::ULongLong};
        else
            list = {K::ULongLong};
    } else if (decimal) {
        if (longs == 0)
            list = {K::Int, K::Long, K::LongLong};
        else if (longs == 1)
            list = {K::Long, K::LongLong};
        else
            list = {K::LongLong};
    } else {
        if (longs == 0)
            list = {K::Int, K::UInt, K::Long, K::ULong, K::LongLong, K::ULongLong};
        else if (longs == 1)
            list = {K::Long, K::ULong, K::LongLong, K::ULongLong};
        else
            list = {K::LongLong, K::ULongLong};
    }
    for (NumKind k : list) {
        if (value <= maxOf(k))
            return k;
    }
    // Reached when no listed kind can hold the value, such as a decimal above the largest
    // LongLong.
    return K::ULongLong;
}

Number floatingLiteral(Cursor& c, const std::string& text) {
    NumKind kind = NumKind::Double;
    // The suffix comes after the text the caller already cut out, so it is consumed here and never
    // reaches from_chars.
    const char suffix = c.peek();
    if (suffix == 'f' || suffix == 'F') {
        kind = NumKind::Float;
        c.advance();
    } else if (suffix == 'l' || suffix == 'L') {
        kind = NumKind::LongDouble;
        c.advance();
    }
    long double value = 0;
    // Only long double literals are parsed at full width; the others are parsed as double and then
    // widened.
    if (kind == NumKind::LongDouble) {
        std::from_chars(text.data(), text.data() + text.size(), value);
    } else {
        double d = 0;
        std::from_chars(text.data(), text.data() + text.size(), d);
        value = d;
    }
    return Number::fromFloating(kind, value);
}

}  // namespace

Number scanNumber(Cursor& c) {
    const std::size_t start = c.pos;
    int base = 10;
    bool floating = false;
    // A prefix counts only when a valid digit follows it. Example: "0xg" stays base 10 and scans
    // as 0, leaving the cursor on 'x'.
    if (c.peek() == '0' && (c.peek(1) == 'x' || c.peek(1) == 'X') && isDigitIn(c.peek(2), 16)) {
        base = 16;
        c.advance();
        c.advance();
    } else if (c.peek() == '0' && (c.peek(1) == 'b' || c.peek(1) == 'B') &&
               isDigitIn(c.peek(2), 2)) {
        base = 2;
        c.advance();
        c.advance();
    }
    const std::size_t digitsStart = c.pos;
    while (isDigitIn(c.peek(), base))
        c.advance();
    if (base == 10) {
        // A fraction needs a digit after the dot, so "1." scans as the integer 1 and leaves the
        // dot for the caller.
        if (c.peek() == '.' && isDigitIn(c.peek(1), 10)) {
            floating = true;
            c.advance();
            while (isDigitIn(c.peek(), 10))
                c.advance();
        }
        const char e = c.peek();
        // An exponent needs a digit, optionally after a sign, so "1e" and "1e+" stay the integer
        // 1.
        if ((e == 'e' || e == 'E') &&
            (isDigitIn(c.peek(1), 10) ||
             ((c.peek(1) == '+' || c.peek(1) == '-') && isDigitIn(c.peek(2), 10)))) {
            floating = true;
            // These two advances pass the 'e' and the sign or first digit; any remaining digits
            // are taken by the loop.
            c.advance();
            c.advance();
            while (isDigitIn(c.peek(), 10))
                c.advance();
        }
        if (floating)
            return floatingLiteral(c, c.src.substr(start, c.pos - start));
    }
    std::string digits = c.src.substr(digitsStart, c.pos - digitsStart);
    // Decimal digits with a leading zero that are all octal are read in base 8. Example: "017"
    // gives 15, while "09" stays decimal 9. A lone "0" is unaffected.
    if (base == 10 && digits.size() > 1 && digits[0] == '0') {
        bool octal = true;
        for (char ch : digits)
            octal = octal && isDigitIn(ch, 8);
        if (octal)
            base = 8;
    }
    std::uint64_t value = 0;
    for (char ch : digits) {
        const auto d = static_cast<std::uint64_t>(digitValue(ch));
        // This tests whether value * base + d would exceed the 64-bit maximum before computing it,
        // so the overflow is reported instead of wrapping.
        if (value >
            (std::numeric_limits<std::uint64_t>::max() - d) / static_cast<std::uint64_t>(base)) {
            c.fail("Integer literal out of range");
        }
        value = value * static_cast<std::uint64_t>(base) + d;
    }
    bool isUnsigned = false;
    int longs = 0;
    // Suffixes may come in any order with at most one u and two l; "ULL", "LLU" and "LUL" are all
    // accepted, and a third l stops the scan.
    for (;;) {
        const char s = c.peek();
        if ((s == 'u' || s == 'U') && !isUnsigned) {
            isUnsigned = true;
        } else if ((s == 'l' || s == 'L') && longs < 2) {
            ++longs;
        } else {
            break;
        }
        c.advance();
    }
    // Octal and binary literals pass false for decimal here, so they use the list that allows
    // unsigned kinds.
    return Number::fromUnsigned(integerKind(value, base == 10, isUnsigned, longs), value);
}

namespace {

// After the backslash; appends the decoded byte.
void decodeEscape(Cursor& c, std::string& out) {
    // The cursor is on the character after the backslash. The hex and octal branches move the
    // cursor themselves and return; every other case falls through to the single advance at the
    // end.
    const char e = c.peek();
    switch (e) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'v':
            out += '\v';
            break;
        case 'a':
            out += '\a';
            break;
        case '"':
            out += '"';
            break;
        case '\'':
            out += '\'';
            break;
        case '\\':
            out += '\\';
            break;
        case '$':
            // An escaped dollar sign lets "\${" appear as text without starting an interpolation.
            out += '$';
            break;
        case 'x': {
            c.advance();
            if (!isDigitIn(c.peek(), 16))
                c.fail("Unknown escaped sequence in string");
            // Two digits make one byte; a third hex digit is ordinary text.
            unsigned value = 0;
            // One hex digit is enough. Example: "\x4" gives byte 4, and "\x414" gives byte 0x41
            // followed by the text "4".
            for (int i = 0; i < 2 && isDigitIn(c.peek(), 16); ++i) {
                value = value * 16 + static_cast<unsigned>(digitValue(c.peek()));
                c.advance();
            }
            out += static_cast<char>(value);
            return;
        }
        default:
            if (isDigitIn(e, 8)) {
                unsigned value = 0;
                // At most three octal digits are read, and the value is masked to one byte.
                // Example: "\777" is 511, which is stored as 255.
                for (int i = 0; i < 3 && isDigitIn(c.peek(), 8); ++i) {
                    value = value * 8 + static_cast<unsigned>(c.peek() - '0');
                    c.advance();
                }
                out += static_cast<char>(value & 0xFFu);
                return;
            }
            c.fail("Unknown escaped sequence in string");
    }
    c.advance();
}

}  // namespace

// Decoded text is appended to the caller's buffer. The return is true at "${", with the cursor
// after the brace, and false at the closing quote, with the cursor after the quote.
bool scanStringText(Cursor& c, std::string& text) {
    for (;;) {
        if (!c.more())
            c.fail("Unclosed quoted string");
        const char ch = c.peek();
        if (ch == '"') {
            c.advance();
            return false;
        }
        if (ch == '\\') {
            c.advance();
            decodeEscape(c, text);
        } else if (ch == '$' && c.peek(1) == '{') {
            c.advance();
            c.advance();
            return true;
        } else if (ch == '$' && c.peek(1) == '"') {
            // A dollar sign closing the literal is dropped.
            c.advance();
        } else {
            text += ch;
            c.advance();
        }
    }
}

char scanChar(Cursor& c) {
    // The cursor starts on the opening quote, which is skipped here.
    c.advance();
    std::string text;
    for (;;) {
        if (!c.more())
            c.fail("Unclosed single-quoted string");
        const char ch = c.peek();
        if (ch == '\'') {
            c.advance();
            break;
        }
        if (ch == '\\') {
            c.advance();
            decodeEscape(c, text);
        } else {
            text += ch;
            c.advance();
        }
    }
    // Only the first decoded byte is kept: 'ab' yields 'a', and '' yields '\0'.
    return text.empty() ? '\0' : text[0];
}

}  // namespace vnx::script
