// Operators: precedence, number arithmetic with the C++ rules, strings, and
// the errors for types an operator does not take.
#include "ConformanceCase.h"

namespace {

using scripttest::expectAll;

// Precedence follows C++: `+` binds tighter than `<<`, so "2 + 3 << 1" is (2 + 3) << 1 = 10, and
// `&` binds tighter than `^` and `|`, so "6 ^ 3 & 1" is 6 ^ (3 & 1) = 7.
TEST(ScriptOperators, PrecedenceAndOrder) {
    // `==` binds tighter than `&`, so "3 & 1 == 1" becomes 3 & (1 == 1), an int and a bool, for
    // which no `&` exists. A member call binds tighter than unary minus, so -"abc".size() negates
    // size_t 3 and wraps to 2^64 - 3. The "fg" cases show that the left operand runs before the
    // right.
    expectAll({
        {"2 + 3 << 1", "int 10"},
        {"1 < 2 == true", "bool true"},
        {"6 & 3 | 8", "int 10"},
        {"6 ^ 3 & 1", "int 7"},
        {"3 & 1 == 1",
         R"(error Error: "Can not find appropriate '&' operator." With parameters: (const int, const bool) )"},
        {"2 + 3 * 4 - 6 / 2", "int 11"},
        {"(2 + 3) * 4", "int 20"},
        {R"(-"abc".size())", "size_t 18446744073709551613"},
        {"var i = 2; ++i * i", "int 9"},
        {"var i = 2; --i; i", "int 1"},
        {"global s = \"\"; def f() { s += \"f\"; 1 }; def g() { s += \"g\"; 2 }; f() % g(); s",
         "string fg"},
        {"global s = \"\"; def f() { s += \"f\"; 1 }; def g() { s += \"g\"; 2 }; f() < g(); s",
         "string fg"},
        {"var x = 5; -x", "int -5"},
        {"+'a'", "int 97"},
        {"~0", "int -1"},
        {"!true", "bool false"},
        {"!!false", "bool false"},
    });
}

// Integers wrap in two's complement and division truncates toward zero. For example, 2147483647 +
// 1 gives -2147483648, -7 / 2 gives -3, -7 % 3 gives -1, and 65536 * 65536 = 2^32 wraps to int 0.
TEST(ScriptOperators, IntegerArithmeticFollowsCpp) {
    // "3u - 5" wraps to 2^32 - 2 = 4294967294. A literal too large for int, such as 10000000000,
    // is int64_t. A compound assignment keeps its left operand's type, so "i += 7l" leaves i an
    // int. Integer division by zero raises a catchable arithmetic exception, while `/=` by zero is
    // refused as an assignment error.
    expectAll({
        {"2147483647 + 1", "int -2147483648"},
        {"7 / 2", "int 3"},
        {"-7 / 2", "int -3"},
        {"-7 % 3", "int -1"},
        {"3u - 5", "uint32_t 4294967294"},
        {"1 / 0", "exception Arithmetic error: divide by zero"},
        {"1 % 0", "exception Arithmetic error: divide by zero"},
        {"try { 1 / 0 } catch (e) { e.what() }", "string Arithmetic error: divide by zero"},
        {"var a = 1; a /= 0",
         R"(error Error: "Error with unsupported arithmetic assignment operation" )"},
        {"3 / 0.0", "double inf"},
        {"-3 / 0.0", "double -inf"},
        {"7 / 2.0", "double 3.5"},
        {"1 << 4", "int 16"},
        {"-16 >> 2", "int -4"},
        {"1u << 31", "uint32_t 2147483648"},
        {"'a' + 1", "int 98"},
        {"10000000000 * 3", "int64_t 30000000000"},
        {"9223372036854775807l + 1", "int64_t -9223372036854775808"},
        {"-9223372036854775807l - 2", "int64_t 9223372036854775807"},
        {"5 - 7l", "int64_t -2"},
        {"var s = 0l; s += 5; s -= 7; s *= 3; s", "int64_t -6"},
        {"var i = 5; i += 7l; i", "int 12"},
        {"size_t(3) - 4", "size_t 18446744073709551615"},
        {"-2147483647 - 2", "int 2147483647"},
        {"65536 * 65536", "int 0"},
        {"var i = 2147483647; ++i", "int -2147483648"},
        {"var i = -2147483647 - 1; --i; i", "int 2147483647"},
        {"var i = 5; i -= 7; i", "int -2"},
        {"3 < -1", "bool false"},
    });
}

// `%`, shifts, bitwise operators and `~` refuse a double operand, even beside an int such as in
// "5.5 % 2", rather than converting it.
TEST(ScriptOperators, FloatingOperandsOfIntegerOperators) {
    expectAll({
        {"5.5 % 2.0", R"(error Error: "Error with numeric operator calling: %" )"},
        {"5.5 % 2", R"(error Error: "Error with numeric operator calling: %" )"},
        {"1.5 << 1", R"(error Error: "Error with numeric operator calling: <<" )"},
        {"1.5 & 1", R"(error Error: "Error with numeric operator calling: &" )"},
        {"~1.5",
         R"(error Error: "Error with prefix operator evaluation: '~'" With parameters: (const double) )"},
        {"var d = 1.5; d %= 2.0",
         R"(error Error: "Error with unsupported arithmetic assignment operation" )"},
    });
}

// Mixed operands are converted as in C++. "-1 < 1u" is false because -1 becomes 4294967295. "-1l <
// 1u" is true because the uint32_t widens to int64_t. "abc".find("z") == -1 holds because -1
// converted to size_t equals the not-found value.
TEST(ScriptOperators, ComparisonsAcrossNumberTypes) {
    expectAll({
        {"5 == 5.0", "bool true"},
        {"1 == 1u", "bool true"},
        {"'a' == 97", "bool true"},
        {R"("abc".find("z") == -1)", "bool true"},
        {"size_t(3) > -1", "bool false"},
        {"-1 < 1u", "bool false"},
        {"-1l < 1u", "bool true"},
        {"2.5 >= 2", "bool true"},
        {"NaN == NaN", "bool false"},
    });
}

// `&&` and `||` short-circuit, and only an operand that is evaluated must be a bool. "true || 1"
// never reaches the 1, but "false || 1" does and fails. `!` accepts only bool, and unary `-`
// refuses bool.
TEST(ScriptOperators, LogicalOperatorsNeedBools) {
    expectAll({
        {"true && false", "bool false"},
        {"false || true", "bool true"},
        {"true || 1", "bool true"},
        {"false && 1", "bool false"},
        {"false || 1", R"(error Error: "Condition not boolean" )"},
        {"1 && true", R"(error Error: "Condition not boolean" )"},
        {"!5",
         R"(error Error: "Error with prefix operator evaluation: '!'" With parameters: (const int) )"},
        {R"(!"a")",
         R"(error Error: "Error with prefix operator evaluation: '!'" With parameters: (const string) )"},
        {"-true",
         R"(error Error: "Error with prefix operator evaluation: '-'" With parameters: (const bool) )"},
    });
}

// The condition must be a bool, never an int. A nested conditional in the else branch yields the
// intended result only when parenthesized; unparenthesized, it ends with "Condition not boolean".
TEST(ScriptOperators, Ternary) {
    expectAll({
        {"true ? 1 : 2", "int 1"},
        {"false ? 1 : 2", "int 2"},
        {"false ? 1 : (false ? 2 : 3)", "int 3"},
        {"true ? 1 : false ? 2 : 3", R"(error Error: "Condition not boolean" )"},
        {"1 ? 2 : 3", R"(error Error: "Condition not boolean" )"},
    });
}

// `+` joins only two strings and converts neither int nor char. `<` and `>` compare character by
// character, so "b" > "abc". "var r := t" makes r refer to t's string, so r += "z" changes t.
TEST(ScriptOperators, Strings) {
    expectAll({
        {R"("a" + "b")", "string ab"},
        {R"("a" + 1)",
         R"(error Error: "Can not find appropriate '+' operator." With parameters: (const string, const int) )"},
        {R"("a" + 'b')",
         R"(error Error: "Can not find appropriate '+' operator." With parameters: (const string, const char) )"},
        {R"(1 + "a")",
         R"(error Error: "Can not find appropriate '+' operator." With parameters: (const int, const string) )"},
        {R"("abc" < "abd")", "bool true"},
        {R"("b" > "abc")", "bool true"},
        {R"("a" == "a")", "bool true"},
        {R"("a" != "b")", "bool true"},
        {R"("a" * 2)",
         R"(error Error: "Can not find appropriate '*' operator." With parameters: (const string, const int) )"},
        {R"(var s = "a"; s += "b"; s += "c"; s)", "string abc"},
        {R"(var t = "q"; var r := t; r += "z"; t)", "string qz"},
        {R"(var s = "a"; s += 1)",
         R"(error Error: "Unable to find appropriate'+=' operator." With parameters: (string, const int) )"},
        // A literal is a constant of the program text: what changes a
        // string does not take it, so a later run sees the same text.
        {R"("abc" += "d")",
         R"(error Error: "Unable to find appropriate'+=' operator." With parameters: (const string, const string) )"},
        {R"("abc".clear())",
         R"(error Error: "Error with function dispatch for function 'clear'" With parameters: (const string).() )"},
        {R"(def f() { var s = "abc"; s += "d"; s }; f(); f())", "string abcd"},
        // `+` may build its result in a temporary operand, never in a text
        // that something else still holds.
        {R"(var a = "x"; var b = a + to_string(1); a + "|" + b + "|" + a)", "string x|x1|x"},
        {R"(var n = to_string(7); var m = n + "a"; "a" + n; n + m)", "string 77a"},
        {R"(def f() { "k" }; f() + "x"; "y" + f(); f() + f())", "string kk"},
        {R"(global g = "g"; def h() { g }; h() + "x"; "y" + h(); g)", "string g"},
        {R"(var v = [to_string(1)]; v[0] + "x"; "y" + v[0]; v[0])", "string 1"},
        {R"(def f() { var s = "a"; s }; "<" + f() + ">" + f())", "string <a>a"},
    });
}

// `==` exists for bools, functions, types, and vectors and maps, which compare element by element.
// Vectors whose elements differ in type, such as [1, "a"] against [1, 2], compare false rather
// than failing. Pair and Dynamic_Object have no `==`.
TEST(ScriptOperators, EqualityExistsOnlyForSomeTypes) {
    expectAll({
        {R"(1 == "a")",
         R"(error Error: "Can not find appropriate '==' operator." With parameters: (const int, const string) )"},
        {"true == true", "bool true"},
        {"true != false", "bool true"},
        {"`+` == `+`", "bool true"},
        {"`+` == `-`", "bool false"},
        {"[1, 2] == [1, 2]", "bool true"},
        {"[1, 2] == [1, 3]", "bool false"},
        {R"([1, "a"] == [1, 2])", "bool false"},
        {R"(["a": 1] == ["a": 1])", "bool true"},
        {R"(["a": 1] == ["b": 1])", "bool false"},
        {"int_type == int_type", "bool true"},
        {"Pair(1, 2) == Pair(1, 2)",
         R"(error Error: "Can not find appropriate '==' operator." With parameters: (Pair, Pair) )"},
        {"Dynamic_Object() == Dynamic_Object()",
         R"(error Error: "Can not find appropriate '==' operator." With parameters: (Dynamic_Object, Dynamic_Object) )"},
    });
}

}  // namespace
