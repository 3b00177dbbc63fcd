// Hub scripts are untrusted: nothing reaches files, modules or threads, and
// runaway loops or recursion end with the interpreter's error (not a crash,
// not a frozen dialog), which scripts cannot catch.
#include <gtest/gtest.h>

#include <string>

#include "ScriptOutcome.h"
#include "admin/script/Engine.h"

namespace {

using namespace vnx::script;
using scripttest::outcome;

void limit(Engine& engine, std::uint64_t steps, unsigned depth = 1000) {
    Limits limits;
    limits.maxSteps = steps;
    limits.maxCallDepth = depth;
    engine.setLimits(limits);
}

TEST(ScriptSandbox, LeftOutFunctionsAreUndefined) {
    const struct {
        const char* code;
        const char* name;
    } cases[] = {
        {R"(use("x.chai"))", "use"},
        {R"(eval_file("/etc/passwd"))", "eval_file"},
        {R"(load_module("m"))", "load_module"},
        {"async(fun() { 1 })", "async"},
        {R"(system("ls"))", "system"},
        {R"(getenv("HOME"))", "getenv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(c.code),
                  std::string(R"(error Error: "Can not find object: )") + c.name + "\" ")
            << c.code;
    }
}

TEST(ScriptSandbox, RunawayLoopsEndWithTheStepBudget) {
    const char* loops[] = {
        "while (true) { }",
        "for (;;) { }",
        "def spin() { while (true) { var x = 1 } }; spin()",
        "var v = []; while (true) { v.push_back(1); v.pop_back() }",
        "for_each([1..2000000], fun(x) { x })",
        "[1..100000000]",
        // A script cannot catch the budget's end, not even through eval.
        "while (true) { try { while (true) { } } catch (e) { } }",
        "while (true) { try { eval(\"while (true) { }\") } catch (e) { } }",
        "try { while (true) { } } finally { while (true) { } }",
    };
    for (const char* code : loops) {
        Engine engine;
        limit(engine, 100000);
        EXPECT_EQ(outcome(engine, code),
                  R"(error Error: "Evaluation step budget of 100000 steps exhausted" )")
            << code;
        // The engine stays usable, with a fresh budget for the next call.
        EXPECT_EQ(outcome(engine, "1 + 1"), "int 2") << code;
    }
}

TEST(ScriptSandbox, EachHostCallHasItsOwnBudget) {
    Engine engine;
    limit(engine, 5000);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(
            outcome(engine, "var n" + std::to_string(i) + " = 0; while (n" + std::to_string(i) +
                                " < 1000) { ++n" + std::to_string(i) + " }"),
            "void");
    }
}

TEST(ScriptSandbox, TimeBudget) {
    Engine engine;
    Limits limits;
    limits.maxSteps = 0;
    limits.maxDuration = std::chrono::milliseconds(20);
    engine.setLimits(limits);
    EXPECT_EQ(outcome(engine, "while (true) { }"),
              R"(error Error: "Evaluation time budget of 20 ms exhausted" )");
}

TEST(ScriptSandbox, RunawayRecursionEndsWithTheDepthLimit) {
    const char* recursions[] = {
        "def f(n) { f(n + 1) }; f(0)",
        "def f(n) { 1 + f(n + 1) }; f(0)",
        "def f(n) : f(n + 1) { 1 }; f(0)",
        "var o = Dynamic_Object(); o.f = fun(n) { this.f(n + 1) }; o.f(0)",
        "class C { def C() {} def m(n) { this.m(n + 1) } }; C().m(0)",
        "def f(n) { try { f(n + 1) } catch (e) { f(n + 1) } }; f(0)",
        "def f(n) { eval(\"f(1)\") }; f(0)",
        "def f(n) { map([n], f) }; f(0)",
    };
    for (const char* code : recursions) {
        Engine engine;
        limit(engine, 0, 200);
        EXPECT_EQ(outcome(engine, code), R"(error Error: "Call depth limit of 200 exceeded" )")
            << code;
        EXPECT_EQ(outcome(engine, "def ok(n) { if (n == 0) { 0 } else { ok(n - 1) } }; ok(150)"),
                  "int 0")
            << code;
    }
}

TEST(ScriptSandbox, TheNativeStackGuardHoldsWithAnyConfiguredDepth) {
    // Even a generous configured depth cannot overflow the native stack.
    Engine engine;
    limit(engine, 0, 10000000);
    EXPECT_EQ(outcome(engine, "def f(n) { 1 + f(n + 1) }; f(0)"),
              R"(error Error: "Recursion too deep for the native stack" )");
    EXPECT_EQ(outcome(engine, std::string(200000, '(') + "1" + std::string(200000, ')')),
              R"(error Error: "Recursion too deep for the native stack" )");
    EXPECT_EQ(outcome(engine, std::string(100000, '-') + "1"),
              R"(error Error: "Recursion too deep for the native stack" )");
    EXPECT_EQ(outcome(engine, "var v = [1]; v.push_back_ref(v); to_string(v)"),
              R"(error Error: "Recursion too deep for the native stack" )");
    // Break the cycle again so the engine's values can be freed.
    EXPECT_EQ(outcome(engine, "v.clear(); 1"), "int 1");
}

TEST(ScriptSandbox, DeeplyNestedValuesAreReleasedWithoutRecursion) {
    Engine engine;
    EXPECT_EQ(outcome(engine, R"(
        var chain = []
        for (var i = 0; i < 60000; ++i) { var link = []; link.push_back_ref(chain); chain := link }
        var f = fun() { 0 }
        for (var i = 0; i < 40000; ++i) { var g = fun[f]() { f() + 1 }; f := g }
        var o = Dynamic_Object()
        for (var i = 0; i < 40000; ++i) { var p = Dynamic_Object(); p.next := o; o := p }
        1)"),
              "int 1");
    // Dropping the engine releases the chains.
}

TEST(ScriptSandbox, DefaultLimitsFireBeforeTheNativeStackRunsOut) {
    Engine engine;
    engine.setOutput([](const std::string&) {});
    EXPECT_EQ(outcome(engine, "def f(n) { var v = [n]; \"${n}\"; 1 + f(n + 1) }; f(0)"),
              R"(error Error: "Call depth limit of 1000 exceeded" )");
    EXPECT_EQ(outcome(engine, "def g(n) { if (n == 0) { 0 } else { 1 + g(n - 1) } }; g(900)"),
              "int 900");
}

}  // namespace
