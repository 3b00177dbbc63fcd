/*
 * Converts script values to JSON text and back. toJson walks a value recursively through jsonText,
 * which chooses a branch by the value's type, hands maps and script objects to objectText, and
 * passes strings through escaped. fromJson runs a Reader, a recursive-descent parser that holds a
 * reference to the text and a read offset that every step advances. Reader::document() parses one
 * value and rejects any trailing text. Both directions call StackGuard::check on each level of
 * nesting and charge their work to memory, so deep or large input is stopped by those limits.
 */
#include "admin/script/Json.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "admin/script/Memory.h"
#include "admin/script/StackGuard.h"

namespace vnx::script {

namespace {

// Declared ahead because objectText and jsonText call each other for nested values.
std::string jsonText(const Value& v, int depth);

// Backslash-escapes quotes, backslashes and the five named control characters; every other byte is
// copied unchanged, so UTF-8 text passes through as raw bytes.
std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Writes one key per line, indented two spaces per depth level, and puts the closing brace one
// level less; depth must be at least 1, since pad.substr(2) throws std::out_of_range on a shorter
// pad. At depth 1, {"a": {"b": 1}} becomes "{\n  \"a\" : {\n    \"b\" : 1\n  }\n}", and an empty
// map gives "{\n\n}".
std::string objectText(const MapData& m, int depth) {
    const std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
    std::string out = "{\n";
    bool first = true;
    for (const auto& [k, v] : m) {
        if (!first)
            out += ",\n";
        first = false;
        out += pad + "\"" + escaped(k) + "\" : ";
        const std::string piece = jsonText(v, depth + 1);
        // The key and the element's text are charged before appending, element by element, so the
        // cost follows the output actually produced.
        memory::work(k.size() + piece.size());
        out += piece;
        memory::require(out.size());  // shared elements can repeat without end
    }
    return out + "\n" + pad.substr(2) + "}";
}

std::string jsonText(const Value& v, int depth) {
    StackGuard::check();
    if (v.is<MapData>())
        return objectText(v.get<MapData>(), depth);
    if (v.is<DynObject>())
        return objectText(v.get<DynObject>().attrs, depth);
    // Arrays stay on one line with ", " between elements; only objects break lines.
    if (v.is<VectorData>()) {
        std::string out = "[";
        bool first = true;
        for (const Value& e : v.get<VectorData>()) {
            if (!first)
                out += ", ";
            first = false;
            const std::string piece = jsonText(e, depth + 1);
            memory::work(piece.size());
            out += piece;
            memory::require(out.size());
        }
        return out + "]";
    }
    if (v.is<std::string>())
        return "\"" + escaped(v.get<std::string>()) + "\"";
    if (v.is<bool>())
        return v.get<bool>() ? "true" : "false";
    if (v.isNumber()) {
        const Number& n = v.get<Number>();
        // Floating numbers go through std::to_string, which prints six fixed decimals, so 1.5
        // becomes "1.500000"; every integer kind is first widened to Long and printed as a 64-bit
        // integer.
        if (isFloating(n.kind))
            return std::to_string(static_cast<double>(n.asLongDouble()));
        return std::to_string(n.convertTo(NumKind::Long).asInt64());
    }
    // Both undefined and void become null, and fromJson reads null back as undefined.
    if (v.isUndefined() || v.isVoid())
        return "null";
    // Any other kind of value ends here, so one such element anywhere inside a container fails the
    // whole conversion.
    throw std::runtime_error("Unknown object type to convert to JSON");
}

}  // namespace

std::string toJson(const Value& v) {
    // Starting at depth 1 puts a top-level object's keys two spaces in and its closing brace at
    // the margin.
    return jsonText(v, 1);
}

namespace {

// s_ refers to the caller's text, so a Reader must not outlive it; i_ is the only state, and each
// parsing method starts with i_ on its opening character and leaves it just past what it read.
class Reader {
public:
    // What reading one value counts as (see memory::work), besides its text.
    static constexpr std::size_t kValueWork = 16;

    explicit Reader(const std::string& s) : s_(s) {}

    // Whitespace after the value is allowed; anything else fails, e.g. "1 2" fails at the offset
    // of the "2".
    Value document() {
        Value v = value();
        space();
        if (i_ != s_.size())
            fail("unexpected text after the value");
        return v;
    }

private:
    // The offset is i_ when the failure is raised; in number() it already points past the text
    // that was read.
    [[noreturn]] void fail(const std::string& why) {
        throw std::runtime_error("JSON ERROR: " + why + " at offset " + std::to_string(i_));
    }
    void space() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_])))
            ++i_;
    }
    // Compares a prefix only, so "truex" reads true and leaves the "x" for the caller to reject.
    bool literal(const char* word) {
        const std::string w = word;
        if (s_.compare(i_, w.size(), w) != 0)
            return false;
        i_ += w.size();
        return true;
    }

    Value value() {
        StackGuard::check();
        // Charged once per value before any text is read, so even many tiny values like "[0,0,0]"
        // add up.
        memory::work(kValueWork);
        space();
        if (i_ >= s_.size())
            fail("unexpected end of text");
        const char c = s_[i_];
        if (c == '{')
            return object();
        if (c == '[')
            return array();
        if (c == '"')
            return Value::string(string());
        if (literal("true"))
            return Value::boolean(true);
        if (literal("false"))
            return Value::boolean(false);
        // JSON null has no separate value here; it reads as undefined.
        if (literal("null"))
            return Value::undefined();
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c)))
            return number();
        fail(std::string("unexpected character '") + c + "'");
    }

    // Called with i_ on the '{'. A comma must be followed by another key, so a trailing comma as
    // in {"a":1,} fails with "expected a key".
    Value object() {
        ++i_;
        MapData m;
        space();
        if (i_ < s_.size() && s_[i_] == '}') {
            ++i_;
            return makeValue(std::move(m));
        }
        for (;;) {
            space();
            if (i_ >= s_.size() || s_[i_] != '"')
                fail("expected a key");
            const std::string key = string();
            space();
            if (i_ >= s_.size() || s_[i_] != ':')
                fail("expected ':'");
            ++i_;
            // A repeated key overwrites the earlier one, so {"a":1,"a":2} holds only a = 2.
            m[key] = value();
            space();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == '}') {
                ++i_;
                return makeValue(std::move(m));
            }
            fail("expected ',' or '}'");
        }
    }

    // Called with i_ on the '['. After a comma, value() runs again, so "[1,]" fails on the ']' as
    // an unexpected character.
    Value array() {
        ++i_;
        VectorData v;
        space();
        if (i_ < s_.size() && s_[i_] == ']') {
            ++i_;
            return makeValue(std::move(v));
        }
        for (;;) {
            v.push_back(value());
            space();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == ']') {
                ++i_;
                return makeValue(std::move(v));
            }
            fail("expected ',' or ']'");
        }
    }

    // Writes a code point below 0x10000 as one to three UTF-8 bytes; e.g. 0xE9 is at least 0x80
    // and below 0x800, giving 0xC3 then 0xA9.
    void utf8(unsigned cp, std::string& out) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Called with i_ on the opening quote; returns the decoded text and leaves i_ after the
    // closing quote. Unescaped bytes, raw newlines included, are copied as they stand.
    std::string string() {
        ++i_;
        std::string out;
        for (;;) {
            if (i_ >= s_.size())
                fail("unterminated string");
            const char c = s_[i_++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size())
                fail("unterminated string");
            const char e = s_[i_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    // Four characters must remain; each hex digit folds in as cp * 16 + digit, so
                    // "00e9" gives 0xE9, and 'F' or 'f' counts 15.
                    if (i_ + 4 > s_.size())
                        fail("short \\u escape");
                    unsigned cp = 0;
                    for (int k = 0; k < 4; ++k) {
                        const char h = s_[i_++];
                        if (!std::isxdigit(static_cast<unsigned char>(h)))
                            fail("bad \\u escape");
                        cp = cp * 16 +
                             static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h))
                                                       ? h - '0'
                                                       : std::tolower(h) - 'a' + 10);
                    }
                    utf8(cp, out);
                    break;
                }
                default:
                    fail("bad escape");
            }
        }
    }

    // Consumes a leading '-', then digits, '.', 'e', 'E', '+' and '-' in any order; a '.' or
    // exponent letter makes the text a double, otherwise a long, so "12" reads as an integer and
    // "12.0" or "1e3" as floating.
    Value number() {
        const std::size_t start = i_;
        if (s_[i_] == '-')
            ++i_;
        bool floating = false;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '.' || c == 'e' || c == 'E') {
                floating = true;
            } else if (!std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-') {
                break;
            }
            ++i_;
        }
        const std::string text = s_.substr(start, i_ - start);
        try {
            if (floating)
                return Value::num(std::stod(text));
            return Value::num(std::stol(text));
        } catch (const std::exception&) {
            fail("bad number '" + text + "'");
        }
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

}  // namespace

Value fromJson(const std::string& text) {
    return Reader(text).document();
}

}  // namespace vnx::script
