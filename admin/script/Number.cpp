/*
 * Implements the script's typed numbers, where each Number carries a kind. Integer kinds keep
 * their value in 64 bits, cut to the kind's width and sign- or zero-extended. Floating kinds keep
 * theirs in a double or a long double. A per-kind table gives width, signedness and rank.
 * commonKind applies C++-style usual arithmetic conversions. The binary, comparison and unary
 * operations convert their operands to that kind, compute in 64-bit or floating arithmetic, and
 * rebuild the result through fromUnsigned or fromFloating so it is normalized again. Text
 * conversions in both directions use the classic locale.
 */
#include "admin/script/Number.h"

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

#include "admin/script/Errors.h"

namespace vnx::script {

namespace {

// Rank only matters for integer kinds: commonKind settles any floating operand before it looks at
// ranks, so floats carry rank 0.
struct KindInfo {
    const char* name;
    int width;
    bool isSigned;
    bool floating;
    int rank;  // C++ integer conversion rank, for the usual conversions
};

// Rows are read by the kind's numeric value, so they must follow the order of NumKind's
// enumerators, one row per kind.
const KindInfo& info(NumKind k) {
    static const KindInfo table[kNumKindCount] = {
        {"char", 8, true, false, 1},
        {"int8_t", 8, true, false, 1},
        {"uint8_t", 8, false, false, 1},
        {"int16_t", 16, true, false, 2},
        {"uint16_t", 16, false, false, 2},
        {"int", 32, true, false, 3},
        {"uint32_t", 32, false, false, 3},
        {"int64_t", 64, true, false, 4},
        {"size_t", 64, false, false, 4},
        {"long_long", 64, true, false, 5},
        {"unsigned_long_long", 64, false, false, 5},
        {"wchar_t", 32, true, false, 3},
        {"char16_t", 16, false, false, 2},
        {"char32_t", 32, false, false, 3},
        {"float", 32, true, true, 0},
        {"double", 64, true, true, 0},
        {"long_double", 128, true, true, 0},
    };
    return table[static_cast<int>(k)];
}

// Keeps the low `w` bits and sign-extends signed kinds. For an 8-bit signed kind, 0x1FF masks to
// 0xFF, its top bit is set, and the result is all ones, -1. The unsigned 8-bit kind gives 255.
std::uint64_t normalize(NumKind k, std::uint64_t raw) {
    const int w = info(k).width;
    // Widths of 64 and more (long double has 128) need no cut, and shifting 1 by 64 would be
    // undefined.
    if (w >= 64)
        return raw;
    const std::uint64_t mask = (std::uint64_t{1} << w) - 1;
    raw &= mask;
    if (info(k).isSigned && (raw >> (w - 1)) != 0)
        raw |= ~mask;
    return raw;
}

// Used by commonKind's last case; kinds with no unsigned partner listed here come back unchanged.
NumKind unsignedOf(NumKind k) {
    switch (k) {
        case NumKind::Int:
            return NumKind::UInt;
        case NumKind::Long:
            return NumKind::ULong;
        case NumKind::LongLong:
            return NumKind::ULongLong;
        default:
            return k;
    }
}

// Converts a floating value to an integer kind without undefined casts. NaN gives 0.
std::uint64_t floatToBits(NumKind k, long double v) {
    if (std::isnan(v))
        return 0;
    if (info(k).isSigned) {
        // Values in the int64 range truncate toward zero, then are cut to the kind's width.
        if (v >= -9223372036854775808.0L && v < 9223372036854775808.0L) {
            return normalize(k, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
        }
        // Out of range, infinities included, clamp to the int64 extremes before the cut. An 8-bit
        // signed kind given 1e30 gets 0x7FFF...FF, whose low byte 0xFF reads as -1.
        return normalize(k, v < 0 ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1);
    }
    if (v >= 0 && v < 18446744073709551616.0L) {
        return normalize(k, static_cast<std::uint64_t>(v));
    }
    // Negative values are converted through int64 and so wrap: -1.0 to an unsigned 8-bit kind
    // becomes 255.
    if (v < 0 && v > -9223372036854775808.0L) {
        return normalize(k, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
    }
    // Anything else becomes 0: values at or beyond 2^64, and negatives at or below the int64
    // minimum.
    return 0;
}

// Widens to long double; fromFloating rounds back to the kind, so float results keep float
// precision.
template <typename F>
Number floatResult(NumKind k, F v) {
    return Number::fromFloating(k, static_cast<long double>(v));
}

// F is the common kind's own type, so the operation runs at that precision. Unlike the integer
// path, there is no zero-divisor check here.
template <typename F>
Number floatBinary(NumOp op, NumKind k, F a, F b) {
    switch (op) {
        case NumOp::Add:
            return floatResult(k, a + b);
        case NumOp::Sub:
            return floatResult(k, a - b);
        case NumOp::Mul:
            return floatResult(k, a * b);
        case NumOp::Div:
            return floatResult(k, a / b);
        default:
            throw UnsupportedNumOp{};
    }
}

// Signed kinds are stored sign-extended, so reading the bits as int64 orders them correctly.
bool intCompare(NumOp op, bool sig, std::uint64_t a, std::uint64_t b) {
    if (sig)
        return compareAs(op, static_cast<std::int64_t>(a), static_cast<std::int64_t>(b));
    return compareAs(op, a, b);
}

// Operands are already in kind `k`. Results wrap modulo 2^64, then `make` cuts them to the width.
// For a 32-bit signed kind, 2147483647 + 1 becomes -2147483648.
Number intBinary(NumOp op, NumKind k, std::uint64_t a, std::uint64_t b) {
    const bool sig = info(k).isSigned;
    const int w = info(k).width;
    auto make = [k](std::uint64_t raw) { return Number::fromUnsigned(k, raw); };
    switch (op) {
        case NumOp::Add:
            return make(a + b);
        case NumOp::Sub:
            return make(a - b);
        case NumOp::Mul:
            return make(a * b);
        case NumOp::Div:
        case NumOp::Mod: {
            if (b == 0)
                throw ArithmeticError("divide by zero");
            if (!sig)
                return make(op == NumOp::Div ? a / b : a % b);
            const auto sa = static_cast<std::int64_t>(a);
            const auto sb = static_cast<std::int64_t>(b);
            // INT64_MIN / -1 overflows in C++, so division by -1 is done as a modular negation,
            // and the remainder is 0.
            if (sb == -1) {
                // Negation wraps like the hardware would instead of trapping.
                return make(op == NumOp::Div ? std::uint64_t{0} - a : 0);
            }
            return make(static_cast<std::uint64_t>(op == NumOp::Div ? sa / sb : sa % sb));
        }
        case NumOp::Shl:
            // The count is masked to width-1, so a 32-bit kind shifted by 33 shifts by 1. The
            // shift runs in 64 bits and `make` drops the bits above the width.
            return make(a << (b & static_cast<std::uint64_t>(w - 1)));
        case NumOp::Shr: {
            // The same mask applies; signed kinds shift arithmetically on their sign-extended
            // bits.
            const unsigned n = static_cast<unsigned>(b & static_cast<std::uint64_t>(w - 1));
            if (sig)
                return make(static_cast<std::uint64_t>(static_cast<std::int64_t>(a) >> n));
            return make(a >> n);
        }
        case NumOp::BitAnd:
            return make(a & b);
        case NumOp::BitOr:
            return make(a | b);
        case NumOp::BitXor:
            return make(a ^ b);
        default:
            throw UnsupportedNumOp{};
    }
}

}  // namespace

bool isFloating(NumKind k) {
    return info(k).floating;
}
bool isSignedKind(NumKind k) {
    return info(k).isSigned;
}
int bitWidth(NumKind k) {
    return info(k).width;
}
const char* kindName(NumKind k) {
    return info(k).name;
}

// The operations that floating kinds reject with UnsupportedNumOp.
bool isIntegerOnly(NumOp op) {
    return op == NumOp::Mod || op == NumOp::Shl || op == NumOp::Shr || op == NumOp::BitAnd ||
           op == NumOp::BitOr || op == NumOp::BitXor;
}

// Text that matches no entry maps to Add.
NumOp numOpOf(const std::string& text) {
    static const std::pair<const char*, NumOp> table[] = {
        {"+", NumOp::Add},       {"-", NumOp::Sub},        {"*", NumOp::Mul},
        {"/", NumOp::Div},       {"%", NumOp::Mod},        {"<<", NumOp::Shl},
        {">>", NumOp::Shr},      {"&", NumOp::BitAnd},     {"|", NumOp::BitOr},
        {"^", NumOp::BitXor},    {"<", NumOp::Less},       {"<=", NumOp::LessEq},
        {">", NumOp::Greater},   {">=", NumOp::GreaterEq}, {"==", NumOp::Equal},
        {"!=", NumOp::NotEqual},
    };
    for (const auto& [name, op] : table) {
        if (text == name)
            return op;
    }
    return NumOp::Add;
}

// Any text other than the four listed maps to Decrement.
NumUnary numUnaryOf(const std::string& text) {
    if (text == "-")
        return NumUnary::Negate;
    if (text == "+")
        return NumUnary::Plus;
    if (text == "~")
        return NumUnary::Complement;
    if (text == "++")
        return NumUnary::Increment;
    return NumUnary::Decrement;
}

// Integer kinds take the two's-complement bits of `v`, normalized; floating kinds go through
// fromFloating.
Number Number::fromSigned(NumKind k, std::int64_t v) {
    if (isFloating(k))
        return fromFloating(k, static_cast<long double>(v));
    Number n;
    n.kind = k;
    n.bits = normalize(k, static_cast<std::uint64_t>(v));
    return n;
}

Number Number::fromUnsigned(NumKind k, std::uint64_t v) {
    if (isFloating(k))
        return fromFloating(k, static_cast<long double>(v));
    Number n;
    n.kind = k;
    n.bits = normalize(k, v);
    return n;
}

// Float is rounded to float but held in the double field `d`. Integer kinds are converted with
// floatToBits' wrapping and clamping rules.
Number Number::fromFloating(NumKind k, long double v) {
    Number n;
    n.kind = k;
    if (k == NumKind::LongDouble) {
        n.setLongDouble(v);
    } else if (k == NumKind::Float) {
        n.d = static_cast<double>(static_cast<float>(v));
    } else if (k == NumKind::Double) {
        n.d = static_cast<double>(v);
    } else {
        n.bits = floatToBits(k, v);
    }
    return n;
}

// Floating values convert with the signed 64-bit kind's rules, so they clamp instead of
// overflowing.
std::int64_t Number::asInt64() const {
    if (kind == NumKind::LongDouble)
        return static_cast<std::int64_t>(floatToBits(NumKind::Long, longDouble()));
    if (isFloating(kind))
        return static_cast<std::int64_t>(floatToBits(NumKind::Long, d));
    return static_cast<std::int64_t>(bits);
}

std::uint64_t Number::asUInt64() const {
    if (kind == NumKind::LongDouble)
        return floatToBits(NumKind::ULong, longDouble());
    if (isFloating(kind))
        return floatToBits(NumKind::ULong, d);
    return bits;
}

// Signed kinds read their bits as int64, which is valid because they are stored sign-extended.
long double Number::asLongDouble() const {
    if (kind == NumKind::LongDouble)
        return longDouble();
    if (isFloating(kind))
        return d;
    if (isSignedKind(kind))
        return static_cast<long double>(static_cast<std::int64_t>(bits));
    return static_cast<long double>(bits);
}

bool Number::isZero() const {
    if (kind == NumKind::LongDouble)
        return longDouble() == 0;
    if (isFloating(kind))
        return d == 0;
    return bits == 0;
}

// Integer-to-integer conversion just renormalizes the bits: signed 32-bit -1 becomes 255 as an
// unsigned 8-bit kind.
Number Number::convertTo(NumKind k) const {
    if (k == kind)
        return *this;
    if (isFloating(k))
        return fromFloating(k, asLongDouble());
    if (kind == NumKind::LongDouble)
        return fromUnsigned(k, floatToBits(k, longDouble()));
    if (isFloating(kind))
        return fromUnsigned(k, floatToBits(k, d));
    return fromUnsigned(k, bits);
}

// Mirrors C++ integral promotion: the narrow kinds and the wide character kinds listed here become
// Int, and Char32 becomes UInt.
NumKind promoted(NumKind k) {
    switch (k) {
        case NumKind::Char:
        case NumKind::Int8:
        case NumKind::UInt8:
        case NumKind::Int16:
        case NumKind::UInt16:
        case NumKind::Char16:
        case NumKind::WChar:
            return NumKind::Int;
        case NumKind::Char32:
            return NumKind::UInt;
        default:
            return k;
    }
}

// Floating kinds win first, widest first. After promotion, integer kinds of equal signedness take
// the higher rank. For mixed signedness, an unsigned kind of equal or higher rank wins. Otherwise
// a wider signed kind wins, else the signed kind's unsigned partner.
NumKind commonKind(NumKind a, NumKind b) {
    if (a == b)
        return a;
    if (a == NumKind::LongDouble || b == NumKind::LongDouble)
        return NumKind::LongDouble;
    if (a == NumKind::Double || b == NumKind::Double)
        return NumKind::Double;
    if (a == NumKind::Float || b == NumKind::Float)
        return NumKind::Float;
    a = promoted(a);
    b = promoted(b);
    if (a == b)
        return a;
    const KindInfo& ia = info(a);
    const KindInfo& ib = info(b);
    if (ia.isSigned == ib.isSigned)
        return ia.rank >= ib.rank ? a : b;
    const NumKind s = ia.isSigned ? a : b;
    const NumKind u = ia.isSigned ? b : a;
    if (info(u).rank >= info(s).rank)
        return u;
    if (info(s).width > info(u).width)
        return s;
    return unsignedOf(s);
}

// Promotes again because commonKind returns two equal kinds unpromoted. Two 8-bit signed operands
// are computed as Int, so 127 + 1 gives 128. Floating operands pass through long double and are
// narrowed to the common type.
Number numBinaryOfKinds(NumOp op, const Number& a, const Number& b) {
    const NumKind k = promoted(commonKind(a.kind, b.kind));
    if (isFloating(k)) {
        if (isIntegerOnly(op))
            throw UnsupportedNumOp{};
        if (k == NumKind::LongDouble)
            return floatBinary(op, k, a.asLongDouble(), b.asLongDouble());
        if (k == NumKind::Double) {
            return floatBinary(op, k, static_cast<double>(a.asLongDouble()),
                               static_cast<double>(b.asLongDouble()));
        }
        return floatBinary(op, k, static_cast<float>(a.asLongDouble()),
                           static_cast<float>(b.asLongDouble()));
    }
    return intBinary(op, k, a.convertTo(k).bits, b.convertTo(k).bits);
}

// Uses the same kind selection as numBinaryOfKinds, then compares at that precision or signedness.
bool numCompareOfKinds(NumOp op, const Number& a, const Number& b) {
    const NumKind k = promoted(commonKind(a.kind, b.kind));
    if (k == NumKind::LongDouble)
        return compareAs(op, a.asLongDouble(), b.asLongDouble());
    if (k == NumKind::Double) {
        return compareAs(op, static_cast<double>(a.asLongDouble()),
                         static_cast<double>(b.asLongDouble()));
    }
    if (k == NumKind::Float) {
        return compareAs(op, static_cast<float>(a.asLongDouble()),
                         static_cast<float>(b.asLongDouble()));
    }
    return intCompare(op, isSignedKind(k), a.convertTo(k).bits, b.convertTo(k).bits);
}

// Converts the result back to the left operand's kind: an 8-bit signed 127 with 1 added yields Int
// 128, then -128.
Number numCompound(NumOp op, const Number& a, const Number& b) {
    return numBinary(op, a, b).convertTo(a.kind);
}

// Increment and decrement keep the operand's kind through numCompound; the other operators promote
// first.
Number numUnaryOfKind(NumUnary op, const Number& a) {
    switch (op) {
        case NumUnary::Increment:
            return numCompound(NumOp::Add, a, Number::of<int>(1));
        case NumUnary::Decrement:
            return numCompound(NumOp::Sub, a, Number::of<int>(1));
        default:
            break;
    }
    const NumKind k = promoted(a.kind);
    const Number p = a.convertTo(k);
    if (op == NumUnary::Plus)
        return p;
    if (isFloating(k)) {
        if (op == NumUnary::Complement)
            throw UnsupportedNumOp{};
        if (k == NumKind::LongDouble)
            return Number::fromFloating(k, -p.longDouble());
        return Number::fromFloating(k, -p.d);
    }
    // Negation is the modular 0 - bits, which `fromUnsigned` normalizes to the kind.
    if (op == NumUnary::Negate)
        return Number::fromUnsigned(k, std::uint64_t{0} - p.bits);
    return Number::fromUnsigned(k, ~p.bits);
}

// The three 8-bit kinds print as one character of their low byte, not as digits. Floating kinds
// print with the stream's default precision.
std::string numToString(const Number& n) {
    switch (n.kind) {
        case NumKind::Char:
        case NumKind::Int8:
        case NumKind::UInt8:
            return std::string(1, static_cast<char>(n.bits));
        case NumKind::Float:
        case NumKind::Double:
        case NumKind::LongDouble: {
            std::ostringstream out;
            out.imbue(std::locale::classic());
            if (n.kind == NumKind::LongDouble) {
                out << n.longDouble();
            } else if (n.kind == NumKind::Float) {
                out << static_cast<float>(n.d);
            } else {
                out << n.d;
            }
            return out.str();
        }
        default:
            if (isSignedKind(n.kind))
                return std::to_string(static_cast<std::int64_t>(n.bits));
            return std::to_string(n.bits);
    }
}

namespace {
// Text that fails to parse leaves 0, either because `>>` stores 0 for numbers or because `v`
// starts at zero.
template <typename T>
Number parseAs(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T v{};
    in >> v;
    return Number::of<T>(v);
}
}  // namespace

// The character-typed reads of the three 8-bit kinds take a single non-space character, so "65"
// reads as '6'. The wide character kinds are read as a wider integer and then converted. A value
// outside the enum gives a default Number.
Number numParse(NumKind k, const std::string& text) {
    switch (k) {
        case NumKind::Char:
            return parseAs<char>(text);
        case NumKind::Int8:
            return parseAs<signed char>(text);
        case NumKind::UInt8:
            return parseAs<unsigned char>(text);
        case NumKind::Int16:
            return parseAs<short>(text);
        case NumKind::UInt16:
            return parseAs<unsigned short>(text);
        case NumKind::Int:
            return parseAs<int>(text);
        case NumKind::UInt:
            return parseAs<unsigned int>(text);
        case NumKind::Long:
            return parseAs<long>(text);
        case NumKind::ULong:
            return parseAs<unsigned long>(text);
        case NumKind::LongLong:
            return parseAs<long long>(text);
        case NumKind::ULongLong:
            return parseAs<unsigned long long>(text);
        case NumKind::Float:
            return parseAs<float>(text);
        case NumKind::Double:
            return parseAs<double>(text);
        case NumKind::LongDouble:
            return parseAs<long double>(text);
        case NumKind::WChar:
            return parseAs<int>(text).convertTo(k);
        case NumKind::Char16:
            return parseAs<unsigned short>(text).convertTo(k);
        case NumKind::Char32:
            return parseAs<unsigned int>(text).convertTo(k);
    }
    return Number{};
}

}  // namespace vnx::script
