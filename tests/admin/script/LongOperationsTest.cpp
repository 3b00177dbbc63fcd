// The time budget holds inside single long operations too: one search, copy,
// comparison or parse may take far longer than a step, so the engine reads
// the clock as such work goes, and a stopped script hands control back soon
// after its time is up instead of after its next thousand steps.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ScriptOutcome.h"
#include "admin/script/Engine.h"
#include "admin/script/Errors.h"
#include "admin/script/HostBinding.h"

namespace {

using namespace vnx::script;
using scripttest::outcome;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kBudget{300};
// Far below what the same loops took when the clock was read only between
// steps (minutes to hours each), far above what they take now.
constexpr std::chrono::seconds kAnswerWithin{15};

const char* const kTimeUp = R"(error Error: "Evaluation time budget of 300 ms exhausted" )";

// Only the clock can end these loops.
void timeOnly(Engine& engine) {
    Limits limits;
    limits.maxSteps = 0;
    limits.maxDuration = kBudget;
    limits.maxMemory = std::size_t{1} << 30;
    engine.setLimits(limits);
}

// Texts of 4 MiB and patterns of 1 MiB whose plain search compares a whole
// pattern at almost every position of the text.
const char* const kTexts = R"(
    var s = "a"; while (s.size() < 4194304) { s += s }
    var p = "a"; while (p.size() < 1048576) { p += p }
    var ab = p + "b"
    var bs = "b"; while (bs.size() < 1048576) { bs += bs }
    0)";
// Containers and a program whose copy, printing, merge or parse takes long.
const char* const kContainers = R"(
    var v = [1..100000]
    var src = ""; for (var i = 0; i < 1000; ++i) { src += "var x = 1 + 2 * f(3, [4, 5]); " }
    var big = src; while (big.size() < 2000000) { big += big }
    var m = Map(); for (var i = 0; i < 25000; ++i) { m[to_string(i)] = i }
    0)";

TEST(ScriptLongOperations, TheTimeBudgetEndsLongLibraryCalls) {
    const char* loops[] = {
        "while (true) { s.find(ab) }",          "while (true) { s.rfind(ab) }",
        "while (true) { s.find_first_of(bs) }", "while (true) { s.find_last_of(bs) }",
        "while (true) { var w = v }",           "while (true) { to_string(v) }",
        "while (true) { m.insert(m) }",         "while (true) { parse(big) }",
    };
    Engine engine;
    engine.setOutput([](const std::string&) {});
    ASSERT_EQ(outcome(engine, kTexts), "int 0");
    ASSERT_EQ(outcome(engine, kContainers), "int 0");
    for (const char* loop : loops) {
        timeOnly(engine);
        const auto start = Clock::now();
        EXPECT_EQ(outcome(engine, loop), kTimeUp) << loop;
        EXPECT_LT(Clock::now() - start, kAnswerWithin) << loop;
    }
}

// The searches give std::string's answers, at a cost that grows with the
// lengths of text and pattern, not with their product.
TEST(ScriptLongOperations, SearchesAnswerLikeTheStandardOnes) {
    Engine engine;
    ASSERT_EQ(outcome(engine, kTexts), "int 0");
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"s.find(ab)", "size_t 18446744073709551615"},
        {"s.rfind(ab)", "size_t 18446744073709551615"},
        {"(s + \"b\").find(ab)", "size_t 3145728"},
        {"(\"b\" + s + \"b\").rfind(\"b\" + p)", "size_t 0"},
        {"(s + \"b\").rfind(ab)", "size_t 3145728"},
        {"s.find(p, 3145729)", "size_t 18446744073709551615"},
        {"s.find(p, 3145728)", "size_t 3145728"},
        {"s.rfind(p, 7)", "size_t 7"},
        {"s.find_first_of(bs)", "size_t 18446744073709551615"},
        {"(s + \"b\").find_first_of(bs)", "size_t 4194304"},
        {"(\"b\" + s).find_last_of(bs)", "size_t 0"},
        {"(s + \"b\").find_first_not_of(p)", "size_t 4194304"},
        {"(\"b\" + s).find_last_not_of(p)", "size_t 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(engine, c.code), c.expected) << c.code;
}

// A host function whose work grows with its input reports it, and the
// script's time budget ends the run from inside the call.
TEST(ScriptLongOperations, HostFunctionsReportTheirWork) {
    Engine engine;
    int rounds = 0;
    engine.add("Crunch", [&rounds]() {
        for (;;) {
            ++rounds;
            reportWork(std::size_t{1} << 20);
        }
    });
    timeOnly(engine);
    const auto start = Clock::now();
    EXPECT_EQ(outcome(engine, "Crunch()"), kTimeUp);
    EXPECT_LT(Clock::now() - start, kAnswerWithin);
    EXPECT_GT(rounds, 0);
    // Without a script running, reporting work does nothing.
    reportWork(std::size_t{1} << 30);
}

// Steps that each take long: a host function (a toolkit call on a long
// text, here a wait) or an expression nested deep enough for the native
// stack but evaluated without a step. The clock is read when a host call
// returns and as the recursion goes, so each loop ends soon after its time
// is up, not a thousand steps later (20 to 50 seconds each under the
// sanitizers when it was read only between steps).
TEST(ScriptLongOperations, SlowHostCallsAndDeepExpressionsEndWithTheTimeBudget) {
    const auto nested = [](const std::string& open, const std::string& close) {
        std::string one;
        for (int i = 0; i < 200; ++i)
            one += open;
        one += "1";
        for (int i = 0; i < 200; ++i)
            one += close;
        std::string list = "[" + one;
        for (int i = 1; i < 60; ++i)
            list += ", " + one;
        return list + "]";
    };
    const std::string loops[] = {
        "while (true) { Slow() }",
        "var n = 0; while (true) { n += SlowCount() }",
        "while (true) { " + nested("-(", ")") + " }",
        "while (true) { " + nested("1 + (", ")") + " }",
    };
    constexpr std::chrono::milliseconds kSlowCall{100};
    constexpr std::chrono::seconds kStoppedWithin{5};
    for (const std::string& loop : loops) {
        Engine engine;
        engine.add("Slow", [kSlowCall]() { std::this_thread::sleep_for(kSlowCall); });
        engine.add("SlowCount", [kSlowCall]() {
            std::this_thread::sleep_for(kSlowCall);
            return 1;
        });
        timeOnly(engine);
        const auto start = Clock::now();
        EXPECT_EQ(outcome(engine, loop), kTimeUp) << loop.substr(0, 40);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        EXPECT_LT(took, kStoppedWithin) << loop.substr(0, 40) << ": " << took.count() << " ms";
    }
}

// Calls that share a time budget (the callbacks of a chain of answers) end
// at the earlier of their own deadline and the shared one, and what each
// took, waits for the user excluded, is taken from the share.
TEST(ScriptLongOperations, CallsSharingATimeBudgetEndWhenItIsSpent) {
    using std::chrono::milliseconds;
    const std::string sharedUp =
        R"(error Error: "Evaluation time budget of 200 ms shared by successive calls exhausted" )";
    const struct {
        const char* code;
        milliseconds left;
        std::string outcome;
    } cases[] = {
        // Its own budget (300 ms) ends it later than the share would.
        {"while (true) { }", milliseconds(200), sharedUp},
        {"while (true) { }", milliseconds(50), sharedUp},
        // The share ends it later than its own budget would.
        {"while (true) { }", milliseconds(2000), kTimeUp},
        // The user's time is not the script's.
        {"Prompt(); 1", milliseconds(200), "int 1"},
    };
    for (const auto& c : cases) {
        Engine engine;
        engine.add("Prompt", [&engine]() {
            Engine::UserWait wait(engine);
            std::this_thread::sleep_for(milliseconds(400));
        });
        timeOnly(engine);
        std::chrono::steady_clock::duration left = c.left;
        const auto start = Clock::now();
        {
            Engine::SharedTime share(engine, milliseconds(200), left);
            EXPECT_EQ(outcome(engine, c.code), c.outcome) << c.code << " " << c.left.count();
        }
        EXPECT_LT(Clock::now() - start, kAnswerWithin);
        EXPECT_LT(left, std::chrono::steady_clock::duration(c.left)) << c.code;
        if (c.outcome == sharedUp) {
            EXPECT_LE(left.count(), 0) << c.code;
        } else if (c.left == milliseconds(200)) {
            EXPECT_GT(left.count(), 0) << "the wait for the user counted";
        }
    }

    // Short calls that never read the clock still use the share up.
    Engine engine;
    timeOnly(engine);
    ASSERT_EQ(outcome(engine, "def step() { var i = 0; while (i < 300) { ++i } }"), "void");
    std::chrono::steady_clock::duration left = milliseconds(200);
    int calls = 0;
    const auto start = Clock::now();
    while (left.count() > 0 && Clock::now() - start < kAnswerWithin) {
        Engine::SharedTime share(engine, milliseconds(200), left);
        ++calls;
        // On a busy machine the call that meets the end of the share is
        // ended by it, as any call would be.
        try {
            engine.callNamed("step");
        } catch (const LimitError& spent) {
            EXPECT_NE(std::string(spent.what()).find("200 ms shared by successive calls exhausted"),
                      std::string::npos)
                << spent.what();
        }
    }
    EXPECT_LE(left.count(), 0);
    EXPECT_GT(calls, 1);
}

}  // namespace
