// Hub scripts are untrusted text: however long or deep, a script is parsed,
// run and freed without overflowing the native stack. Long chains that lean
// to the left (`1 + 1 + ...`, `a && b && ...`, `f()()()`, `v[0][0]`) are not
// deep and run; nesting that is deep for real ends with the interpreter's
// error, and the engine stays usable. The tests run on a thread with a
// small stack, where the sizes below are far past what recursion could do.
#include <gtest/gtest.h>

#include <string>

#include "ScriptOutcome.h"
#include "SmallStack.h"
#include "admin/script/Engine.h"

namespace {

using namespace vnx::script;
using scripttest::onSmallStack;
using scripttest::outcome;

constexpr int kLong = 20000;

std::string repeat(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// open^n core close^n
std::string nest(const std::string& open, const std::string& core, const std::string& close,
                 int n) {
    return repeat(open, n) + core + repeat(close, n);
}

TEST(ScriptDeepInput, LongLeftLeaningChainsRun) {
    onSmallStack([] {
        const struct {
            std::string code;
            std::string expected;
        } cases[] = {
            {"1" + repeat("+1", kLong), "int " + std::to_string(kLong + 1)},
            {"2" + repeat(" * 1 - 1 + 1", kLong / 3), "int 2"},
            {"true" + repeat("&&true", kLong), "bool true"},
            {"false" + repeat("||false", kLong) + "||true", "bool true"},
            // Short-circuit: the right sides after the first false never run.
            {"var n = 0; def t() { ++n; true }; false" + repeat("&&t()", kLong) + "; n", "int 0"},
            {"true" + repeat("? true : false", kLong), "bool true"},
            {"var v = []; v.push_back_ref(v); var s = v" + repeat("[0]", kLong) +
                 ".size(); v.clear(); s",
             "size_t 1"},
            {"def f() { f }; def f(x) { x }; f" + repeat("()", kLong) + "(7)", "int 7"},
            {"def g(x) { x }; 5" + repeat(".g", kLong), "int 5"},
            {"def h(x) { [x] }; 3" + repeat(".h()[0]", kLong / 2), "int 3"},
        };
        Engine engine;
        for (const auto& c : cases)
            EXPECT_EQ(outcome(engine, c.code), c.expected) << c.code.substr(0, 60);
    });
}

// An error inside a long chain leaves it the way it would leave a short one:
// caught where the script catches, traced through the calls it passed.
TEST(ScriptDeepInput, ErrorsInLongChainsKeepTheirMeaning) {
    onSmallStack([] {
        Engine engine;
        EXPECT_EQ(
            outcome(engine, "1" + repeat("+1", kLong) + "+\"x\""),
            R"(error Error: "Can not find appropriate '+' operator." With parameters: (const int, const string) )");
        EXPECT_EQ(outcome(engine, "def k() { throw(3) }; try { k" + repeat("()", kLong) +
                                      " } catch (e) { e }"),
                  "int 3");
        try {
            engine.eval("\nnosuch" + repeat("()", kLong));
            FAIL() << "no error";
        } catch (const EvalError& e) {
            EXPECT_EQ(e.reason(), "Can not find object: nosuch");
            EXPECT_EQ(e.line(), 2);
            // Every call of the chain traces the error as it passes; the trace
            // keeps the innermost ones and says where without repeating the
            // chain's text at each of its links.
            EXPECT_EQ(e.callStack().size(), EvalError::kMaxFrames);
            EXPECT_EQ(e.callStack().front().text(), "nosuch()");
            EXPECT_LT(e.prettyPrint().size(), std::size_t{2} << 20);
        }
    });
}

// Parsing fails at the end of a long chain: the half-built tree goes
// without recursion too.
TEST(ScriptDeepInput, LongChainsThatFailToParseAreFreed) {
    onSmallStack([] {
        const std::string chains[] = {
            "1" + repeat("+1", kLong) + "+",
            "true" + repeat("&&true", kLong) + "&&",
            "f" + repeat("()", kLong) + "(",
            "v" + repeat("[0]", kLong) + "[",
        };
        for (const std::string& code : chains) {
            Engine engine;
            const std::string result = outcome(engine, code);
            EXPECT_EQ(result.rfind("error Error: \"", 0), 0u) << result;
            EXPECT_NE(result.find("during evaluation  at (1, "), std::string::npos) << result;
        }
    });
}

TEST(ScriptDeepInput, DeepNestingEndsWithTheRecursionError) {
    onSmallStack([] {
        // Nesting runs out of stack after a few hundred levels here, chains
        // of statements (one frame a link) after a few thousand.
        constexpr int kDeep = 5000;
        constexpr int kDeeper = 20000;
        const std::string shapes[] = {
            nest("(", "1", ")", kDeep),
            nest("[", "1", "]", kDeep),
            nest("{", "1", "}", kDeep),
            nest("\"${", "1", "}\"", kDeep),
            nest("fun() { ", "1", " }", kDeep),
            nest("if (true) { ", "1", " }", kDeep),
            nest("f(", "1", ")", kDeep),
            nest("[1: ", "1", "]", kDeep),
            repeat("!", kDeep) + "true",
            "if (false) { 1 }" + repeat(" else if (false) { 1 }", kDeeper),
            repeat("x = ", kDeeper) + "1",
        };
        Engine engine;
        engine.eval("var x = 0; def f(a) { a }");
        for (const std::string& code : shapes) {
            EXPECT_EQ(outcome(engine, code),
                      R"(error Error: "Recursion too deep for the native stack" )")
                << code.substr(0, 40);
            EXPECT_EQ(outcome(engine, "1 + 1"), "int 2");
        }
    });
}

// Values nest too (a pair holding a pair, a vector holding a vector, held
// by reference so nothing is copied): printing or comparing one that is deep
// ends with the same error.
TEST(ScriptDeepInput, DeeplyNestedValuesEndWithTheRecursionError) {
    onSmallStack([] {
        Engine engine;
        ASSERT_EQ(outcome(engine, R"(
            var p = Map_Pair("a", 1)
            for (var i = 0; i < 10000; ++i) { var q = Map_Pair("a", p); p := q }
            var v = [1]
            for (var i = 0; i < 10000; ++i) { var w = []; w.push_back_ref(v); v := w }
            0)"),
                  "int 0");
        const char* uses[] = {"to_string(p)", "to_string(v)", "v == v", "to_json(v)",
                              "join([p], \",\")"};
        for (const char* use : uses) {
            EXPECT_EQ(outcome(engine, use),
                      R"(error Error: "Recursion too deep for the native stack" )")
                << use;
        }
    });
}

// A call through a long chain of callees once copied each callee's source
// text at every link: memory grew with the square of the chain.
TEST(ScriptDeepInput, LongCallChainsHoldNoCopiesOfTheirText) {
    onSmallStack([] {
        Engine engine;
        Limits limits;
        limits.maxMemory = 16u << 20;
        engine.setLimits(limits);
        EXPECT_EQ(outcome(engine, "def f() { f }; def f(x) { x }; f" + repeat("()", kLong) + "(1)"),
                  "int 1");
        EXPECT_LT(engine.memoryInUse(), limits.maxMemory);
    });
}

TEST(ScriptDeepInput, ATreeLargerThanTheMemoryBudgetIsRefusedWhileParsing) {
    onSmallStack([] {
        Engine engine;
        Limits limits;
        limits.maxMemory = 2u << 20;
        engine.setLimits(limits);
        EXPECT_EQ(outcome(engine, "1" + repeat("+1", kLong)),
                  R"(error Error: "Evaluation memory budget of 2097152 bytes exhausted" )");
        EXPECT_LT(engine.memoryInUse(), limits.maxMemory);
        EXPECT_EQ(outcome(engine, "1 + 1"), "int 2");
    });
}

// The syntax tree seen from script: printing a deep tree is bounded by the
// memory budget like any other text.
TEST(ScriptDeepInput, PrintingADeepTreeStaysInTheBudget) {
    onSmallStack([] {
        Engine engine;
        Limits limits;
        limits.maxMemory = 8u << 20;
        engine.setLimits(limits);
        engine.setOutput([](const std::string&) {});
        EXPECT_EQ(outcome(engine,
                          "var s = \"1\"; for (var i = 0; i < 20000; ++i) { s += \"+1\" }; "
                          "to_string(parse(s))"),
                  R"(error Error: "Evaluation memory budget of 8388608 bytes exhausted" )");
        EXPECT_EQ(outcome(engine, "to_string(parse(\"1 + 2\")).size() > 0"), "bool true");
    });
}

}  // namespace
