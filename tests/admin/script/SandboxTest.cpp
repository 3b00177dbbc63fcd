// Hub scripts are untrusted: nothing reaches files, modules or threads, and
// runaway loops or recursion end with the interpreter's error (not a crash,
// not a frozen dialog), which scripts cannot catch.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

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

// A host function that waits for the user (a modal prompt) does not use up
// the script's time; the script's own work before and after it does.
TEST(ScriptSandbox, WaitingForTheUserDoesNotCountAgainstTheTimeBudget) {
    Engine engine;
    Limits limits;
    limits.maxSteps = 0;
    limits.maxDuration = std::chrono::milliseconds(200);
    engine.setLimits(limits);
    const auto userTime = std::chrono::milliseconds(400);
    engine.add("Prompt", [&engine, userTime]() {
        Engine::UserWait wait(engine);
        // Stands for the user taking their time over a dialog.
        std::this_thread::sleep_for(userTime);
        return std::string("answer");
    });
    engine.add("Busy", [userTime]() { std::this_thread::sleep_for(userTime); });
    EXPECT_EQ(outcome(engine, "var a = Prompt(); var n = 0; while (n < 2000) { ++n }; a"),
              "string answer");
    EXPECT_EQ(outcome(engine, "Busy(); var m = 0; while (m < 2000) { ++m }"),
              R"(error Error: "Evaluation time budget of 200 ms exhausted" )");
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

constexpr std::size_t kSmallBudget = 2u << 20;
const char* const kMemoryExhausted =
    R"(error Error: "Evaluation memory budget of 2097152 bytes exhausted" )";

void memoryLimit(Engine& engine, std::size_t bytes) {
    Limits limits;
    limits.maxSteps = 0;
    limits.maxMemory = bytes;
    engine.setLimits(limits);
}

TEST(ScriptSandbox, RunawayGrowthEndsWithTheMemoryBudget) {
    const char* growth[] = {
        R"(var s = "ab"; for (var i = 0; i < 40; ++i) { s = s + s })",
        R"(var s = "ab"; for (var i = 0; i < 40; ++i) { s += s })",
        R"(var s = "ab"; for (var i = 0; i < 40; ++i) { s = "${s}${s}" })",
        R"(def f(s) { f(s + s) }; f("ab"))",
        "var v = [1]; for (var i = 0; i < 40; ++i) { v = concat(v, v) }",
        R"(var v = []; while (true) { v.push_back("a string that is copied each time") })",
        "var v = []; while (true) { v.push_back(1) }",
        "var m = Map(); var i = 0; while (true) { m[to_string(i)] = i; ++i }",
        R"(var o = Dynamic_Object(); var i = 0; while (true) { o["a" + to_string(i)] = i; ++i })",
        "var r = [1..100000000]",
        "generate_range(1, 100000000)",
        // One string seen many times through references.
        R"(var s = "x"; for (var i = 0; i < 18; ++i) { s += s }
           var v = []; for (var i = 0; i < 100; ++i) { v.push_back_ref(s) }
           to_string(v))",
        R"(var s = "x"; for (var i = 0; i < 18; ++i) { s += s }
           var v = []; for (var i = 0; i < 100; ++i) { v.push_back_ref(s) }
           to_json(v))",
        // Names and programs the script makes without end.
        R"(var i = 0; while (true) { set_global(i, "g" + to_string(i)); ++i })",
        R"(var i = 0; while (true) { eval("def f" + to_string(i) + "() { 1 }"); ++i })",
    };
    for (const char* code : growth) {
        Engine engine;
        memoryLimit(engine, kSmallBudget);
        EXPECT_EQ(outcome(engine, code), kMemoryExhausted) << code;
        EXPECT_LE(engine.memoryInUse(), kSmallBudget) << code;
        EXPECT_EQ(outcome(engine, "1 + 1"), "int 2") << code;
    }
}

TEST(ScriptSandbox, ScriptsCannotCatchTheMemoryBudget) {
    const char* caught[] = {
        R"(try { var s = "ab"; while (true) { s += s } } catch (e) { caught = true })",
        R"(try { var s = "ab"; while (true) { s += s } } catch { caught = true })",
        R"(try { eval("var s = to_string(12); while (true) { s += s }") } catch (e) { caught = true })",
        R"(try { var s = "ab"; while (true) { s += s } } finally { caught = true })",
        R"(while (true) { try { var v = []; while (true) { v.push_back(1) } } catch (e) { } })",
    };
    for (const char* code : caught) {
        Engine engine;
        memoryLimit(engine, kSmallBudget);
        engine.eval("global caught = false");
        EXPECT_EQ(outcome(engine, code), kMemoryExhausted) << code;
        EXPECT_EQ(outcome(engine, "caught"), "bool false") << code;
    }
}

TEST(ScriptSandbox, MemoryIsCountedWhileItIsHeldNotWhenItWasMade) {
    Engine engine;
    memoryLimit(engine, kSmallBudget);
    const std::size_t before = engine.memoryInUse();
    // Far more than the budget in all, never more than a few megabytes at once.
    EXPECT_EQ(outcome(engine, R"(
        var total = 0
        for (var round = 0; round < 10; ++round) {
          var s = "0123456789abcdef"
          for (var i = 0; i < 15; ++i) { s += s }
          var v = []
          for (var i = 0; i < 2000; ++i) { v.push_back(i) }
          var m = Map()
          for (var i = 0; i < 1000; ++i) { m[to_string(i)] = i }
          m.erase("0")
          total += s.size() + v.size() + m.size()
        }
        total)"),
              "int 5272870");
    EXPECT_LT(engine.memoryInUse(), before + 64 * 1024);
    // Data the script keeps stays counted, and is given back when dropped.
    EXPECT_EQ(
        outcome(engine, R"(global keep = "x"; for (var i = 0; i < 20; ++i) { keep += keep })"),
        "void");
    EXPECT_GE(engine.memoryInUse(), before + (1u << 20));
    EXPECT_EQ(outcome(engine, R"(keep = ""; 1)"), "int 1");
    EXPECT_LT(engine.memoryInUse(), before + 64 * 1024);
}

TEST(ScriptSandbox, HostResultsCountAgainstTheMemoryBudget) {
    Engine engine;
    memoryLimit(engine, kSmallBudget);
    engine.add("Bytes", [](int n) { return std::string(static_cast<std::size_t>(n), 'x'); });
    EXPECT_EQ(outcome(engine, "Bytes(1000000).size()"), "size_t 1000000");
    EXPECT_EQ(outcome(engine, "Bytes(3000000).size()"), kMemoryExhausted);
}

// Host objects the script owns count by the size their type declares: many
// copies of a big host value, or many owned objects, end with the budget.
TEST(ScriptSandbox, OwnedHostObjectsCountAgainstTheMemoryBudget) {
    struct Blob {
        std::string bytes;
    };
    const char* growth[] = {
        "var v = []; while (true) { v.push_back(Blob(4096)) }",
        "var v = []; var b = Blob(4096); while (true) { v.push_back(b) }",
        "var v = []; while (true) { v.push_back(OwnedBlob(4096)) }",
    };
    for (const char* code : growth) {
        Engine engine;
        // Steps bound the loop should the objects go uncounted.
        Limits limits;
        limits.maxSteps = 50000;
        limits.maxMemory = 8u << 20;
        engine.setLimits(limits);
        engine.addType<Blob>("Blob");
        engine.setObjectBytes<Blob>([](const Blob& b) { return b.bytes.capacity(); });
        engine.add("Blob",
                   [](int n) { return Blob{std::string(static_cast<std::size_t>(n), 'x')}; });
        engine.add("OwnedBlob", [](int n) {
            return std::make_unique<Blob>(Blob{std::string(static_cast<std::size_t>(n), 'x')});
        });
        EXPECT_EQ(outcome(engine, code),
                  R"(error Error: "Evaluation memory budget of 8388608 bytes exhausted" )")
            << code;
        // What the script no longer holds is given back.
        EXPECT_EQ(outcome(engine, "v.clear(); var w = Blob(1000000); 1"), "int 1") << code;
    }
}

TEST(ScriptSandbox, ValuesMayOutliveTheirEngine) {
    Value kept;
    {
        Engine engine;
        kept = engine.eval(R"(var v = ["some text", [1, 2]]; v)");
    }
    ASSERT_TRUE(kept.is<VectorData>());
    // What the host holds keeps its contents.
    ASSERT_EQ(kept.get<VectorData>().size(), 2u);
    EXPECT_EQ(kept.get<VectorData>()[1].get<VectorData>().size(), 2u);
    kept = Value();
}

// Values that hold one another (a container holding itself, a closure kept
// in a container it captured) go with their engine, and with a return to
// the engine's baseline: counted handles alone would keep them, and the
// engine's memory account, for as long as the process lives. Each holds a
// host object whose end shows theirs (and LeakSanitizer, in the test build,
// anything else they kept).
TEST(ScriptSandbox, ValuesHoldingOneAnotherGoWithTheirEngine) {
    struct Probe {
        std::shared_ptr<int> token;
    };
    const char* cycles[] = {
        "var v = [Probe()]; v.push_back_ref(v)",
        R"(var m = Map(); m["p"] = Probe(); m.insert_ref(Map_Pair("self", m)))",
        "var o = Dynamic_Object(); o.p = Probe(); o.self := o",
        "var v = [Probe()]; v.push_back_ref(range(v))",
        "var a = [Probe()]; var b = []; b.push_back_ref(a); a.push_back_ref(b)",
        "var v = [Probe()]; var f = fun[v]() { v.size() }; v.push_back(f)",
        "var v = [Probe()]; v.push_back(bind(fun(x, y) { x.size() }, v, _))",
        "var p = Probe(); var f; f = fun[f, p]() { 1 }",
    };
    for (const bool untilBaseline : {false, true}) {
        for (const char* code : cycles) {
            auto token = std::make_shared<int>(0);
            const std::weak_ptr<int> watch = token;
            {
                Engine engine;
                engine.addType<Probe>("Probe");
                engine.add("Probe", [token]() { return std::make_unique<Probe>(Probe{token}); });
                token.reset();
                const Interp::Baseline baseline = engine.interp().baseline();
                ASSERT_EQ(outcome(engine, std::string(code) + "; 1"), "int 1") << code;
                // The function Probe's own copy, and the probe's.
                EXPECT_EQ(watch.use_count(), 2) << code;
                if (untilBaseline) {
                    engine.interp().restore(baseline);
                    EXPECT_EQ(watch.use_count(), 1) << code;
                    EXPECT_EQ(outcome(engine, "var v = [1]; v.size()"), "size_t 1") << code;
                }
            }
            EXPECT_TRUE(watch.expired()) << code;
        }
    }
}

TEST(ScriptSandbox, EveryEngineStartsWithAMemoryBudget) {
    // A string doubled forty times stops at this (the growth tests above show
    // how, with a smaller budget that keeps them quick).
    Engine engine;
    EXPECT_EQ(engine.limits().maxMemory, 128u << 20);
    EXPECT_EQ(Limits{}.maxMemory, 128u << 20);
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
