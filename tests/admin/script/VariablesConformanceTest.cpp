// Variables, assignment and scope.
#include "ConformanceCase.h"

namespace {

using scripttest::expectAll;
using scripttest::outcome;

// var copies, even for vectors: after b = a, a change to b leaves a at size 2 and a[0] at 1. A
// vector literal also copies its elements. := binds a reference, and a second := moves the alias
// rather than writing through it. In the rebinding case r = 5 lands in b, so a*10 + b = 1*10 + 5 =
// 15. := to a value of another type, and a second var of the same name, are errors.
TEST(ScriptVariables, DeclarationCopiesAndReferencesAlias) {
    expectAll({
        {"var a = 1; var b = a; b = 2; a", "int 1"},
        {"auto a = 1; a", "int 1"},
        {"auto x = auto y = 4; x + y", "int 8"},
        {"var a = [1, 2]; var b = a; b.push_back(3); a.size()", "size_t 2"},
        {"var a = [1, 2]; var b = a; b[0] = 9; a[0]", "int 1"},
        {"var e = 1; var v = [e]; v[0] = 5; e", "int 1"},
        {"var a = 1; var r := a; r = 7; a", "int 7"},
        {"var a = 1; auto &r = a; r = 8; a", "int 8"},
        {"var a = 1; var b = 2; var r := a; r := b; r = 5; a * 10 + b", "int 15"},
        {"var a = 1; var r := a; r := \"s\"", R"(error Error: "Mismatched types in equation" )"},
        {"def f() { 5 := 6; 5 }; f()",
         R"(error Error: "Error, cannot assign to constant value." )"},
        {"var x = 1; var x = 2", R"(error Error: "Variable redefined 'x'" )"},
    });
}

TEST(ScriptVariables, AssignmentIsTyped) {
    expectAll({
        {"var a = 1; a = \"s\"",
         R"(error Error: "Unable to find appropriate'=' operator." With parameters: (int, const string) )"},
        {"var a = 1; a = 2.5; a", "int 2"},
        {"var a = 1.5; a = 2; a", "double 2"},
        {"var a = 1; a += 2.5; a", "int 3"},
        {"var c = 'a'; c += 1; c", "char b"},
        {"var v = [1, 2]; v[1] = \"x\"",
         R"(error Error: "Unable to find appropriate'=' operator." With parameters: (int, const string) )"},
        {"var v = [1, 2]; v[1] = 7.9; v[1]", "int 7"},
        {"var s = \"a\"; s = \"b\"; s", "string b"},
        {"var s = \"a\"; s += \"b\"; s", "string ab"},
        {"var s = \"a\"; s += 'b'",
         R"(error Error: "Unable to find appropriate'+=' operator." With parameters: (string, const char) )"},
        {"1 = 2", R"(error Error: "Error with unsupported arithmetic assignment operation" )"},
        {"\"a\" = \"b\"",
         R"(error Error: "Unable to find appropriate'=' operator." With parameters: (const string, const string) )"},
        {"def f() { Vector() }; f() = [1]",
         R"(error Error: "Error, cannot assign to temporary value." )"},
        {"var b = true; b = 1",
         R"(error Error: "Unable to find appropriate'=' operator." With parameters: (bool, const int) )"},
    });
}

// GLOBAL is accepted as well as global. A second global of the same name reassigns it (6) where
// var would fail. A global made inside a function outlives the call. add_global refuses an
// existing name with a C++ exception, not an interpreter error, while set_global overwrites.
TEST(ScriptVariables, Globals) {
    expectAll({
        {"global g = 5; def f() { g }; f()", "int 5"},
        {"GLOBAL g = 5; def f() { g }; f()", "int 5"},
        {"global g = 5; global g = 6; g", "int 6"},
        {"def f() { global h = 3 }; f(); h", "int 3"},
        {"def f() { global h = 3; h = 4 }; f(); h", "int 4"},
        {"add_global(7, \"k\"); def f() { k }; f()", "int 7"},
        {"set_global(7, \"k\"); set_global(8, \"k\"); k", "int 8"},
        {"add_global(1, \"k\"); add_global(2, \"k\")",
         "exception Name already exists in current context k"},
    });
}

// Blocks, for headers and if bodies each open a scope that ends with them, and inner names shadow
// outer ones. A function or lambda sees neither top-level vars nor its caller's locals, so g
// cannot see f's y.
TEST(ScriptVariables, Scopes) {
    expectAll({
        {"var x = 1; { var x = 2 } x", "int 1"},
        {"var i = 10; for (var i = 0; i < 3; ++i) {}; i", "int 10"},
        {"for (var i = 0; i < 3; ++i) {}; i", R"(error Error: "Can not find object: i" )"},
        {"if (true) { var z = 1 }; z", R"(error Error: "Can not find object: z" )"},
        {"var n = 0; while (n < 3) { var t = n; ++n }; n", "int 3"},
        {"var x = 1; def f() { x }; f()", R"(error Error: "Can not find object: x" )"},
        {"var x = 1; var l = fun() { x }; l()", R"(error Error: "Can not find object: x" )"},
        {"def f() { var y = 2; g() }; def g() { y }; f()",
         R"(error Error: "Can not find object: y" )"},
    });
}

// Parameters alias the caller's variables, so a change to x changes y. The alias keeps the
// typed-assignment rules, so giving a string to an int argument is an error.
TEST(ScriptVariables, ParametersAliasTheCallersObjects) {
    expectAll({
        {"def f(x) { x += 2 }; var y = 1; f(y); y", "int 3"},
        {"def f(x) { x = 5 }; var y = 1; f(y); y", "int 5"},
        {"def f(v) { v.push_back(1) }; var w = []; f(w); w.size()", "size_t 1"},
        {"def f(x) { x = \"s\" }; var y = 1; f(y)",
         R"(error Error: "Unable to find appropriate'=' operator." With parameters: (int, const string) )"},
    });
}

// One engine is reused, so counter survives from one evaluation to the next and a second var of it
// is a redefinition. Functions still cannot see a top-level var.
TEST(ScriptVariables, TopLevelVariablesPersistAcrossEvaluations) {
    vnx::script::Engine engine;
    // A var declaration evaluates to the stored value, 1.
    EXPECT_EQ(outcome(engine, "var counter = 1"), "int 1");
    EXPECT_EQ(outcome(engine, "++counter"), "int 2");
    EXPECT_EQ(outcome(engine, "def peek() { counter }"), "void");
    EXPECT_EQ(outcome(engine, "peek()"), R"(error Error: "Can not find object: counter" )");
    EXPECT_EQ(outcome(engine, "var counter = 3"),
              R"(error Error: "Variable redefined 'counter'" )");
}

}  // namespace
