// Lexical structure: source bytes, comments, statement separators, literals
// with their C++ types, escapes and interpolation.
#include "ConformanceCase.h"

namespace {

using scripttest::expectAll;

// size counts UTF-8 bytes, so "héllo" has 6. A leading byte-order mark, shebang and # lines are
// skipped. Error positions are (line, column) from 1.
TEST(ScriptLexical, SourceCommentsAndSeparators) {
    expectAll({
        {R"("héllo".size())", "size_t 6"},
        {"var x = 1\r\nx + 1", "int 2"},
        {"/* a\nb */ 4 // rest", "int 4"},
        {"# comment\n6", "int 6"},
        {"#!/usr/bin/env chai\n5", "int 5"},
        {"\xEF\xBB\xBF"
         "7",
         "int 7"},
        {"var a = 1; var b = 2\na + b", "int 3"},
        // A newline ends a statement unless the expression is visibly open.
        {"var x = 1\n+ 2\nx", "int 1"},
        {"var s = \"a\"\n+ \"b\"",
         R"(error Error: "Error with prefix operator evaluation: '+'" With parameters: (const string) )"},
        {"var x = 1 +\n2\nx", "int 3"},
        {"var x = (1\n+ 2)\nx", "int 3"},
        {"var v = [1,\n2]\nv.size()", "size_t 2"},
        {"def f(a, b) { a - b }\nf(5,\n2)", "int 3"},
        {"1 2",
         R"(error Error: "Two expressions missing line separator" during evaluation  at (1, 3))"},
        {"var x = 1 def f() {}",
         R"(error Error: "Two function definitions missing line separator" during evaluation  at (1, 11))"},
        {"def f() { 1 } def g() { 2 } f() + g()", "int 3"},
        {"`+`(1, 2)", "int 3"},
        {"var `my var` = 3; `my var`", "int 3"},
    });
}

// Decimal literals go from int to int64_t. Hex literals may take uint32_t first: 0xFFFFFFFF fits
// uint32_t, while 0x7FFFFFFF still fits int. A leading 0 is octal (012 is 10) and 0b is binary
// (0b101 is 5).
TEST(ScriptLexical, IntegerLiteralsTakeTheFirstFittingType) {
    expectAll({
        {"7", "int 7"},
        {"2147483648", "int64_t 2147483648"},
        {"10000000000", "int64_t 10000000000"},
        {"0xFFFFFFFF", "uint32_t 4294967295"},
        {"0x7FFFFFFF", "int 2147483647"},
        {"0xFFFFFFFFFFFFFFFF", "size_t 18446744073709551615"},
        {"012", "int 10"},
        {"0b101", "int 5"},
        {"1u", "uint32_t 1"},
        {"1U", "uint32_t 1"},
        {"1l", "int64_t 1"},
        {"1ul", "size_t 1"},
        {"1LU", "size_t 1"},
        {"1ll", "long_long 1"},
        {"1ull", "unsigned_long_long 1"},
    });
}

TEST(ScriptLexical, FloatingLiterals) {
    expectAll({
        {"1.5", "double 1.5"},
        {".5", "double 0.5"},
        {"1e3", "double 1000"},
        {"1.7e-30", "double 1.7e-30"},
        {"1.5f", "float 1.5"},
        {"1.5l", "long_double 1.5"},
        {"1.", R"(error Error: "Incomplete dot access" during evaluation  at (1, 3))"},
        {"3.to_string", "string 3"},
        {"3.5.to_string()", "string 3.5"},
    });
}

// After another operator, a minus sign starts a negative operand: 5--2 is 5 - (-2), giving 7.
TEST(ScriptLexical, MinusAfterAnOperatorIsUnary) {
    expectAll({
        {"2>-1", "bool true"},
        {"3<-2", "bool false"},
        {"-1==-1", "bool true"},
        {"5--2", "int 7"},
    });
}

// A multi-character literal keeps only its first character.
TEST(ScriptLexical, CharLiterals) {
    expectAll({
        {"'b'", "char b"},
        {"'ab'", "char a"},
        {R"('\n'.to_string().size())", "size_t 1"},
        {R"('\'')", "char '"},
        {"'a' < 'b'", "bool true"},
    });
}

TEST(ScriptLexical, StringEscapes) {
    expectAll({
        {R"("a\tb".size())", "size_t 3"},
        {R"("\"q\"")", R"(string "q")"},
        {R"("\\")", R"(string \)"},
        {R"("\x39")", "string 9"},
        {R"("\x41\x42")", "string AB"},
        {R"("\71")", "string 9"},
        {R"("\071")", "string 9"},
        {R"("\$")", "string $"},
        {R"("\b\f\v\a\0".size())", "size_t 5"},
        {R"("\q")",
         R"(error Error: "Unknown escaped sequence in string" during evaluation  at (1, 3))"},
        {R"(var s = "\e")",
         R"(error Error: "Unknown escaped sequence in string" during evaluation  at (1, 11))"},
    });
}

// ${...} evaluates its expression and inserts its to_string. A $ not followed by { stays literal,
// and \$ keeps ${ literal. A void result has no to_string.
TEST(ScriptLexical, Interpolation) {
    expectAll({
        {R"("${1+2}")", "string 3"},
        {R"(var x = 7; "x is ${x}!")", "string x is 7!"},
        {R"("${"a"}")", "string a"},
        {R"("a${1}b${2.5}c${true}")", "string a1b2.5ctrue"},
        {R"("$5")", "string $5"},
        {R"("cost: $")", "string cost: "},
        {R"("\${x}")", "string ${x}"},
        {R"("${[1, 2]}")", "string [1, 2]"},
        {R"(def f() {} "${f()}")",
         R"(error Error: "Error with function dispatch with function 'to_string'" With parameters: (void) )"},
    });
}

// Reserved words cannot be declared as variables. Infinity and NaN are predefined double values,
// and _ is the placeholder object.
TEST(ScriptLexical, KeywordsAreNotNames) {
    expectAll({
        {"var if = 1",
         R"(error Error: "Incomplete variable declaration" during evaluation  at (1, 5))"},
        {"var true = 1",
         R"(error Error: "Incomplete variable declaration" during evaluation  at (1, 5))"},
        {"var x::y = 1", R"(error Error: "Unparsed input" during evaluation  at (1, 6))"},
        {"Infinity", "double inf"},
        {"NaN", "double nan"},
        {"_.type_name()", "string Placeholder_Object"},
    });
}

}  // namespace
