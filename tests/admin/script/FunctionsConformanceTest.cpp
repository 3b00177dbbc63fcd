// Functions: definitions, typed parameters, guards, overload dispatch,
// method syntax, lambdas, bind, introspection and the dispatch error texts.
#include "ConformanceCase.h"

namespace {

using scripttest::expectAll;

// A def takes effect only when it runs: calling f before its definition fails, and inner becomes
// callable once outer has run. Two overloads with the same parameter types are refused even when
// the parameter names differ, but a typed one may join an untyped one. So f("s") * 10 + f(3) is 2
// * 10 + 1 = 21. When both guards hold, as for 5, the overload defined first answers.
TEST(ScriptFunctions, Definitions) {
    expectAll({
        {"def add(a, b) { a + b }; add(1, 2)", "int 3"},
        {"def g { 42 }; g()", "int 42"},
        {"def g { 42 }; g", "Function Function"},
        {"f(); def f() { 1 }", R"(error Error: "Can not find object: f" )"},
        {"def outer() { def inner() { 5 } }; outer(); inner()", "int 5"},
        {"def f(x) { x }; def f(x) { x }", R"(error Error: "Function redefined 'f'" )"},
        {"def f(x) { x }; def f(y) { y }", R"(error Error: "Function redefined 'f'" )"},
        {"def f(x) { 1 }; def f(string n) { 2 }; f(\"s\") * 10 + f(3)", "int 21"},
        {"def f(x) : x > 1 { 1 }; def f(x) : x > 2 { 2 }; f(5)", "int 1"},
        {"var p = fun(a, b) { a * b }; p(3, 4)", "int 12"},
        {"def add(a, b) { a + b }; var p = add; p(1, 2)", "int 3"},
        {"def fact(n) { if (n < 2) { 1 } else { n * fact(n - 1) } }; fact(10)", "int 3628800"},
    });
}

// A guarded or typed overload wins over a plain one in either definition order, so f(11) is "big"
// in both guard cases and f(1) picks int. An int reaches a double parameter when nothing else
// fits, giving double 2. With int and double overloads, 1u fails, and its type is listed as const
// uint32_t.
TEST(ScriptFunctions, TypedParametersAndGuards) {
    expectAll({
        {"def f(int i, x, string s) { s + to_string(i + x) }; f(1, 2, \"n\")", "string n3"},
        {"def f(Vector v) { v.size() }; f([1, 2])", "size_t 2"},
        {"def f(x) : x > 10 { \"big\" }; def f(x) { \"small\" }; f(11) + f(1)", "string bigsmall"},
        {"def f(x) { \"small\" }; def f(x) : x > 10 { \"big\" }; f(11)", "string big"},
        {"def f(int x) { \"int\" }; def f(x) { \"any\" }; f(1) + f(1.5)", "string intany"},
        {"def f(x) { \"any\" }; def f(int x) { \"int\" }; f(1)", "string int"},
        {"def f(double x) { x }; def f(string s) { s }; f(2)", "double 2"},
        {"def f(int x) { \"i\" }; def f(double x) { \"d\" }; f(1u)",
         R"(error Error: "Error with function dispatch with function 'f'" With parameters: (const uint32_t) )"},
        {"def f(Function g) { g(2) }; f(fun(x) { x * 3 })", "int 6"},
        {"def f(Number n) { n }; f(2.5)", "double 2.5"},
    });
}

// Too few arguments report an arity mismatch, and wrong types report the dispatch error with the
// argument types. A lone overload whose guard is false reports the guard, but two refusing guards
// give the general dispatch error. Method-call syntax says "for" instead of "with" and writes the
// object's type before the remaining arguments.
TEST(ScriptFunctions, DispatchFailureTexts) {
    // The clear cases call one overload set repeatedly. The string variable is cleared, but the
    // string literal arrives const and is refused. Clearing both variables leaves a total size of
    // 0.
    expectAll({
        {"def f(a, b) { a + b }; f(1)",
         R"(error Error: "Function dispatch arity mismatch with function 'f'" )"},
        {"def f(int a) { a }; f(\"x\")",
         R"(error Error: "Error with function dispatch with function 'f'" With parameters: (const string) )"},
        {"def f(int a) { a }; def f(string a, b) { a }; f(true)",
         R"(error Error: "Error with function dispatch with function 'f'" With parameters: (const bool) )"},
        {"def f(a) : a > 10 { a }; f(1)",
         R"(error Error: "Guard evaluation failed with function 'f'" )"},
        {"def f(a) : a > 10 { a }; def f(a) : a < 0 { a }; f(1)",
         R"(error Error: "Error with function dispatch with function 'f'" With parameters: (const int) )"},
        {"def f(int a) { a }; \"x\".f()",
         R"(error Error: "Error with function dispatch for function 'f'" With parameters: (const string).() )"},
        {"def f(int a, int b) { a }; \"x\".f(1)",
         R"(error Error: "Error with function dispatch for function 'f'" With parameters: (const string).(const int) )"},
        {"def f(a, b) { a }; 1.f()",
         R"(error Error: "Error with function dispatch for function 'f'" With parameters: (const int).() )"},
        {"\"abc\".bogus()", R"(error Error: "'bogus' is not a function." )"},
        {"5.bogus", R"(error Error: "'bogus' is not a function." )"},
        {"var x = 3; x(1)", R"(error Error: "'x' does not evaluate to a function." )"},
        {"to_int(3)",
         R"(error Error: "Error calling function 'to_int'" With parameters: (const int) )"},
        {"nothing(1)", R"(error Error: "Can not find object: nothing" )"},
        {"var p = fun(a) { a }; p(1, 2)",
         R"(error Error: "Function dispatch arity mismatch with function 'p'" )"},
        // One overload set called again and again: a call is not steered by
        // what the last one with another type or constness found.
        {R"(var s = "ab"; clear(s); clear("cd"))",
         R"(error Error: "Error with function dispatch with function 'clear'" With parameters: (const string) )"},
        {R"(var v = [1]; clear(v); var s = "ab"; clear(s); s.size() + v.size())", "size_t 0"},
        {R"(to_string(1) + to_string("a") + to_string(true) + to_string(2) + to_string([3]))",
         "string 1atrue2[3]"},
    });
}

TEST(ScriptFunctions, MethodSyntax) {
    expectAll({
        {"def twice(x) { x * 2 }; 4.twice()", "int 8"},
        {"def twice(x) { x * 2 }; 4.twice", "int 8"},
        {"def add(a, b) { a + b }; 4.add(5)", "int 9"},
        {"3.to_string", "string 3"},
        {"def string::twice() { this + this }; \"ab\".twice()", "string abab"},
        {"def int::half() { this / 2 }; 9.half()", "int 4"},
        {"def int::half() { this / 2 }; \"s\".half()",
         R"(error Error: "Error with function dispatch for function 'half'" With parameters: (const string).() )"},
        {"[1, 2, 3].size().to_string()", "string 3"},
    });
}

// Backticks name an operator's whole overload set as a value: `+` adds ints or joins strings, and
// `-` with one argument negates. Since the set mixes arities, get_arity() gives -1. A script def
// of `+` joins the same set, so "a" + 1 gives a1.
TEST(ScriptFunctions, FunctionValuesAndOperatorSets) {
    expectAll({
        {"`+`(1, 2)", "int 3"},
        {"`+`(\"a\", \"b\")", "string ab"},
        {"`-`(5)", "int -5"},
        {"`-`.get_arity()", "int -1"},
        {"`<`(1, 2)", "bool true"},
        {"var ops = [`+`, `*`]; ops[1](3, 4)", "int 12"},
        {"def `+`(string s, int i) { s + to_string(i) }; \"a\" + 1", "string a1"},
    });
}

// Captures in fun[...] share the outer variable: assigning inside the lambda sets x to 5, and
// setting x to 9 afterwards shows in p(). A capture must name an existing object when the lambda
// is made. A captured local outlives its function, so add(5) is 10 + 5 = 15.
TEST(ScriptFunctions, Lambdas) {
    expectAll({
        {"fun(x) { x + 1 }(2)", "int 3"},
        {"var x = 1; var p = fun[x](y) { x + y }; p(2)", "int 3"},
        {"var x = 1; var p = fun[x](y) { x = y }; p(5); x", "int 5"},
        {"var x = 1; var p = fun[x]() { x }; x = 9; p()", "int 9"},
        {"var p = fun[nope]() { 1 }", R"(error Error: "Can not find object: nope" )"},
        {"def make() { var n = 10; fun[n](x) { n + x } }; var add = make(); add(5)", "int 15"},
        {"var f = fun(n) { n * 2 }; var g = fun[f](n) { f(n) + 1 }; g(3)", "int 7"},
    });
}

// Each `_` leaves an argument open in its place. With 10 bound second, f(15) is 15 - 10 = 5; with
// it bound first, 10 - 15 = -5. The arity counts only the open slots, and a mismatch is reported
// under the variable's name f.
TEST(ScriptFunctions, Bind) {
    expectAll({
        {"var f = bind(fun(a, b) { a - b }, _, 10); f(15)", "int 5"},
        {"var f = bind(fun(a, b) { a - b }, 10, _); f(15)", "int -5"},
        {"def sum3(a, b, c) { a + b + c }; var f = bind(sum3, 1, _, 3); f(2)", "int 6"},
        {"var f = bind(`*`, 2, 3); f()", "int 6"},
        {"var f = bind(fun(a, b) { a - b }, _, 10); f.get_arity()", "int 1"},
        {"var f = bind(fun(a, b) { a - b }, _, 10); f(1, 2)",
         R"(error Error: "Function dispatch arity mismatch with function 'f'" )"},
    });
}

// Index 0 of get_param_types() is not a parameter, so the first parameter sits at 1 and an untyped
// one is Object. call() spreads a vector as the arguments, so 5 - 3 = 2. A comment line just
// before a def becomes its annotation, newline included.
TEST(ScriptFunctions, Introspection) {
    expectAll({
        {"def f(a, b) { a }; f.get_arity()", "int 2"},
        {"def f(x) : x > 1 { x }; f.has_guard()", "bool true"},
        {"def f(x) : x > 1 { x }; f.get_guard()(5)", "bool true"},
        {"def f(x) { x }; f.has_guard()", "bool false"},
        {"def f(x) { 1 }; def f(x, y) { 2 }; f.get_contained_functions().size()", "size_t 2"},
        {"def f(x) { 1 }; def f(x, y) { 2 }; f.get_arity()", "int -1"},
        {"def f(int a, b) { a }; f.get_param_types()[1].name()", "string int"},
        {"def f(int a, b) { a }; f.get_param_types()[2].name()", "string Object"},
        {"def f(a, b) { a - b }; f.call([5, 3])", "int 2"},
        {"# adds things\ndef f(a) { a }; f.get_annotation()", "string # adds things\n"},
        {"call_exists(`+`, 1, 2)", "bool true"},
        {"call_exists(`+`, 1, \"a\")", "bool false"},
        {"function_exists(\"print\")", "bool true"},
        {"function_exists(\"nope\")", "bool false"},
        {"def zz() {}; get_functions()[\"zz\"].get_arity()", "int 0"},
        {"var some = 4; get_objects()[\"some\"]", "int 4"},
    });
}

}  // namespace
