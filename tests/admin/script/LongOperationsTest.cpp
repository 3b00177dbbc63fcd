// The time budget holds inside single long operations too: one search, copy,
// comparison or parse may take far longer than a step, so the engine reads
// the clock as such work goes, and a stopped script hands control back soon
// after its time is up instead of after its next thousand steps.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ScriptOutcome.h"
#include "admin/script/Engine.h"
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

}  // namespace
