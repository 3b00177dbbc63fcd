// Error texts as the host sees them: parse errors with their positions and
// source names, interpreter errors with parameter lists, and the trace of
// pretty_print.
#include "ConformanceCase.h"

namespace {

using scripttest::expectAll;
using namespace vnx::script;

// Positions are a 1-based line and column where the parser gave up. For unfinished input that is
// one past the last character: `1 +` has three characters, so the column is 4. Without a source
// name the name slot is empty, which leaves two spaces before "at".
TEST(ScriptErrors, ParseErrors) {
    expectAll({
        {"var x = ", R"(error Error: "Incomplete equation" during evaluation  at (1, 9))"},
        {"1 +", R"(error Error: "Incomplete Addition expression" during evaluation  at (1, 4))"},
        {"2 *",
         R"(error Error: "Incomplete Multiplication expression" during evaluation  at (1, 4))"},
        {"1 <", R"(error Error: "Incomplete Comparison expression" during evaluation  at (1, 4))"},
        {"true &&",
         R"(error Error: "Incomplete Logical_And expression" during evaluation  at (1, 8))"},
        {"1 ? 2",
         R"(error Error: "Incomplete Ternary Condition expression" during evaluation  at (1, 6))"},
        {"-", R"(error Error: "Incomplete prefix '-' expression" during evaluation  at (1, 2))"},
        {"i++", R"(error Error: "Incomplete prefix '+' expression" during evaluation  at (1, 4))"},
        {"{ 1", R"(error Error: "Incomplete block" during evaluation  at (1, 4))"},
        {"def f() {\n  1\n", R"(error Error: "Incomplete block" during evaluation  at (3, 1))"},
        {")", R"(error Error: "Unparsed input" during evaluation  at (1, 1))"},
        {"(1 + 2",
         R"(error Error: "Missing closing parenthesis ')'" during evaluation  at (1, 7))"},
        {"(x = 5)",
         R"(error Error: "Missing closing parenthesis ')'" during evaluation  at (1, 4))"},
        {"f(1, 2", R"(error Error: "Incomplete function call" during evaluation  at (1, 7))"},
        {"a[1", R"(error Error: "Incomplete array access" during evaluation  at (1, 4))"},
        {"[1, 2",
         R"(error Error: "Missing closing square bracket ']' in container initializer" during evaluation  at (1, 6))"},
        {R"(["a": 1, 2])",
         R"(error Error: "Unexpected value in container" during evaluation  at (1, 11))"},
        {R"([1, "a": 2])",
         R"(error Error: "Missing closing square bracket ']' in container initializer" during evaluation  at (1, 8))"},
        {"def",
         R"(error Error: "Missing function name in definition" during evaluation  at (1, 4))"},
        {"def f(",
         R"(error Error: "Unexpected value in parameter list" during evaluation  at (1, 7))"},
        {"def f() : { 1 }",
         R"(error Error: "Missing guard expression for function" during evaluation  at (1, 11))"},
        {"fun(x)", R"(error Error: "Incomplete anonymous function" during evaluation  at (1, 7))"},
        {"if (true)", R"(error Error: "Incomplete 'if' block" during evaluation  at (1, 10))"},
        {"if true {}", R"(error Error: "Incomplete 'if' expression" during evaluation  at (1, 4))"},
        {"if (x = 1) {}",
         R"(error Error: "Incomplete 'if' expression" during evaluation  at (1, 7))"},
        {"if (true) {} else",
         R"(error Error: "Incomplete 'else' block" during evaluation  at (1, 18))"},
        {"while (true)",
         R"(error Error: "Incomplete 'while' block" during evaluation  at (1, 13))"},
        {"for (;;", R"(error Error: "Incomplete 'for' expression" during evaluation  at (1, 8))"},
        {"switch (1) { case 1 {} }",
         R"(error Error: "Incomplete 'case' expression" during evaluation  at (1, 19))"},
        {"try { } catch (",
         R"(error Error: "Incomplete 'catch' expression" during evaluation  at (1, 16))"},
        {"try", R"(error Error: "Incomplete 'try' block" during evaluation  at (1, 4))"},
        {"class { }",
         R"(error Error: "Missing class name in definition" during evaluation  at (1, 7))"},
        {"var", R"(error Error: "Incomplete variable declaration" during evaluation  at (1, 4))"},
        {"\"abc", R"(error Error: "Unclosed quoted string" during evaluation  at (1, 5))"},
        {"\"a\" \"b\"",
         R"(error Error: "Two expressions missing line separator" during evaluation  at (1, 5))"},
    });
}

// A source name given to eval fills the empty slot in what() and is quoted there. reason() holds
// only the bare message. Line and column count within that source: the second line, column 9, just
// past the eight characters of `var x = `.
TEST(ScriptErrors, ParseErrorsNameTheirSource) {
    Engine engine;
    try {
        engine.eval("var ok = 1\nvar x = ", "admin.chai");
        FAIL() << "no parse error";
    } catch (const EvalError& e) {
        EXPECT_STREQ(e.what(), R"(Error: "Incomplete equation" in 'admin.chai'  at (2, 9))");
        EXPECT_EQ(e.reason(), "Incomplete equation");
        EXPECT_EQ(e.line(), 2);
        EXPECT_EQ(e.column(), 9);
    }
}

TEST(ScriptErrors, PrettyPrintShowsWhereAndTheTrace) {
    Engine engine;
    try {
        engine.eval("def inner() { nope }\ndef outer() { inner() }\nouter()");
        FAIL() << "no error";
    } catch (const EvalError& e) {
        EXPECT_STREQ(e.what(), R"(Error: "Can not find object: nope" )");
        const std::string pretty = e.prettyPrint();
        EXPECT_EQ(
            pretty.rfind(
                R"(Error: "Can not find object: nope" during evaluation at (__EVAL__ 1, 15))", 0),
            0u)
            << pretty;
        EXPECT_NE(pretty.find("'inner()'"), std::string::npos) << pretty;
        EXPECT_NE(pretty.find("'outer()'"), std::string::npos) << pretty;
    }
}

// When no overload fits, prettyPrint() counts the candidates and lists each with its parameter
// types. An untyped parameter is shown as Object and a guarded overload is marked ": guard". The
// expected order puts the two-parameter overload first.
TEST(ScriptErrors, PrettyPrintListsTheCandidates) {
    Engine engine;
    try {
        engine.eval("def f(int a) { a }\ndef f(string s, b) : b { s }\nf(true)");
        FAIL() << "no error";
    } catch (const EvalError& e) {
        const std::string pretty = e.prettyPrint();
        EXPECT_NE(
            pretty.find("2 overload(s) available:\n      f(string, Object) : guard\n      f(int)"),
            std::string::npos)
            << pretty;
    }
}

}  // namespace
