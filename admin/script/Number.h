// Script numbers: one value of one of the C++ arithmetic types, with the C++
// conversion, promotion and wrap-around rules that hub scripts rely on.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace vnx::script {

// Every arithmetic type a script value can hold. On this platform int64_t is
// long and uint64_t is unsigned long (= size_t), so those need no own kind.
enum class NumKind : std::uint8_t {
    Char,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int,
    UInt,
    Long,
    ULong,
    LongLong,
    ULongLong,
    WChar,
    Char16,
    Char32,
    Float,
    Double,
    LongDouble,
};
constexpr int kNumKindCount = 17;

bool isFloating(NumKind k);
bool isSignedKind(NumKind k);
int bitWidth(NumKind k);
// Name shown by type_name() and in error messages.
const char* kindName(NumKind k);

enum class NumOp {
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Shl,
    Shr,
    BitAnd,
    BitOr,
    BitXor,
    Less,
    LessEq,
    Greater,
    GreaterEq,
    Equal,
    NotEqual,
};
inline bool isComparison(NumOp op) {
    return op >= NumOp::Less;
}
bool isIntegerOnly(NumOp op);
// The operation a binary operator's text names (`+`, `<<`, `==`...); Add
// for any other text.
NumOp numOpOf(const std::string& text);

struct Number {
    NumKind kind = NumKind::Int;
    // Integers are kept as 64 bits, sign-extended for signed kinds and
    // zero-extended for unsigned ones; floats and doubles use `d`; a long
    // double is kept as its bytes (held as a long double it would make
    // every number, and every value's box, 16-byte aligned and larger).
    union {
        std::uint64_t bits;
        double d;
        unsigned char ldBytes[sizeof(long double)];
    };

    Number() : bits(0) {}
    long double longDouble() const {
        long double v;
        std::memcpy(&v, ldBytes, sizeof v);
        return v;
    }
    void setLongDouble(long double v) { std::memcpy(ldBytes, &v, sizeof v); }
    static Number fromSigned(NumKind k, std::int64_t v);
    static Number fromUnsigned(NumKind k, std::uint64_t v);
    static Number fromFloating(NumKind k, long double v);

    template <typename T>
    static Number of(T v);
    template <typename T>
    T as() const;

    std::int64_t asInt64() const;
    std::uint64_t asUInt64() const;
    long double asLongDouble() const;
    bool isZero() const;

    // The value converted to another kind (C++ static_cast semantics, with
    // out-of-range floating values saturating instead of being undefined).
    Number convertTo(NumKind k) const;
};

// The kind a binary operation on a and b computes in (std::common_type of the
// two, then integral promotion, as the C++ expression would).
NumKind commonKind(NumKind a, NumKind b);
NumKind promoted(NumKind k);

enum class NumUnary { Negate, Plus, Complement, Increment, Decrement };
// The operation a prefix operator's text names (`-`, `+`, `~`, `++`, `--`).
NumUnary numUnaryOf(const std::string& text);

// The operations on any two kinds; the inline forms below call them for
// all but two ints.
Number numBinaryOfKinds(NumOp op, const Number& a, const Number& b);
bool numCompareOfKinds(NumOp op, const Number& a, const Number& b);
Number numUnaryOfKind(NumUnary op, const Number& a);

// Two ints, the common case of loop counters and indices: computed where
// the operator is evaluated, without finding a common kind. Results wrap
// as int arithmetic wraps.
inline bool bothInt(const Number& a, const Number& b) {
    return a.kind == NumKind::Int && b.kind == NumKind::Int;
}
inline Number intResult(std::uint32_t low) {
    Number n;
    n.kind = NumKind::Int;
    n.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(low)));
    return n;
}

// Binary arithmetic and bitwise operators. Integer division or
// remainder by zero throws ArithmeticError; an operator the kind does not
// support (remainder of doubles, shifts of floats) throws UnsupportedNumOp.
inline bool intOrLong(NumKind k) {
    return k == NumKind::Int || k == NumKind::Long;
}
inline Number numBinary(NumOp op, const Number& a, const Number& b) {
    if ((op == NumOp::Add || op == NumOp::Sub || op == NumOp::Mul) && intOrLong(a.kind) &&
        intOrLong(b.kind)) {
        if (bothInt(a, b)) {
            const auto x = static_cast<std::uint32_t>(a.bits);
            const auto y = static_cast<std::uint32_t>(b.bits);
            return intResult(op == NumOp::Add ? x + y : op == NumOp::Sub ? x - y : x * y);
        }
        // A long with an int or a long (a running total): 64 bits, wrapped.
        Number n;
        n.kind = NumKind::Long;
        n.bits = op == NumOp::Add   ? a.bits + b.bits
                 : op == NumOp::Sub ? a.bits - b.bits
                                    : a.bits * b.bits;
        return n;
    }
    return numBinaryOfKinds(op, a, b);
}
// A comparison operator on two values of one C++ type.
template <typename T>
bool compareAs(NumOp op, T x, T y) {
    switch (op) {
        case NumOp::Less:
            return x < y;
        case NumOp::LessEq:
            return x <= y;
        case NumOp::Greater:
            return x > y;
        case NumOp::GreaterEq:
            return x >= y;
        case NumOp::Equal:
            return x == y;
        default:
            return x != y;
    }
}
inline bool numCompare(NumOp op, const Number& a, const Number& b) {
    if (!bothInt(a, b))
        return numCompareOfKinds(op, a, b);
    return compareAs(op, static_cast<std::int64_t>(a.bits), static_cast<std::int64_t>(b.bits));
}
// Compound assignment: the result of `a op b` converted back to a's kind.
Number numCompound(NumOp op, const Number& a, const Number& b);
inline Number numUnary(NumUnary op, const Number& a) {
    if (a.kind == NumKind::Int && (op == NumUnary::Increment || op == NumUnary::Decrement)) {
        const auto x = static_cast<std::uint32_t>(a.bits);
        return intResult(op == NumUnary::Increment ? x + 1 : x - 1);
    }
    return numUnaryOfKind(op, a);
}

struct UnsupportedNumOp {};

// Text as `std::ostream <<` writes it: chars as the character, integers in
// decimal, floating values with six significant digits.
std::string numToString(const Number& n);
// Stream extraction of the given kind from text: leading digits, 0 when none,
// clamped on overflow.
Number numParse(NumKind k, const std::string& text);

template <typename T>
struct NumKindOf;
#define VNX_NUM_KIND(T, K)                           \
    template <>                                      \
    struct NumKindOf<T> {                            \
        static constexpr NumKind value = NumKind::K; \
    };
VNX_NUM_KIND(char, Char)
VNX_NUM_KIND(signed char, Int8)
VNX_NUM_KIND(unsigned char, UInt8)
VNX_NUM_KIND(short, Int16)
VNX_NUM_KIND(unsigned short, UInt16)
VNX_NUM_KIND(int, Int)
VNX_NUM_KIND(unsigned int, UInt)
VNX_NUM_KIND(long, Long)
VNX_NUM_KIND(unsigned long, ULong)
VNX_NUM_KIND(long long, LongLong)
VNX_NUM_KIND(unsigned long long, ULongLong)
VNX_NUM_KIND(wchar_t, WChar)
VNX_NUM_KIND(char16_t, Char16)
VNX_NUM_KIND(char32_t, Char32)
VNX_NUM_KIND(float, Float)
VNX_NUM_KIND(double, Double)
VNX_NUM_KIND(long double, LongDouble)
#undef VNX_NUM_KIND

template <typename T>
Number Number::of(T v) {
    constexpr NumKind k = NumKindOf<T>::value;
    if constexpr (std::is_floating_point_v<T>) {
        return fromFloating(k, static_cast<long double>(v));
    } else if constexpr (std::is_signed_v<T>) {
        return fromSigned(k, static_cast<std::int64_t>(v));
    } else {
        return fromUnsigned(k, static_cast<std::uint64_t>(v));
    }
}

template <typename T>
T Number::as() const {
    const Number n = convertTo(NumKindOf<T>::value);
    if constexpr (std::is_same_v<T, long double>) {
        return n.longDouble();
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(n.d);
    } else if constexpr (std::is_signed_v<T>) {
        return static_cast<T>(n.asInt64());
    } else {
        return static_cast<T>(n.bits);
    }
}

}  // namespace vnx::script
