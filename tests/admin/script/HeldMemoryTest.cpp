// Everything a script makes the engine hold counts against its memory
// budget: functions and closures, attribute declarations, bound functions,
// and what host functions keep for it after they return.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptOutcome.h"
#include "admin/script/Engine.h"
#include "admin/script/HostBinding.h"

namespace {

using namespace vnx::script;
using scripttest::outcome;

constexpr std::size_t kBudget = 2u << 20;
const char* const kMemoryExhausted =
    R"(error Error: "Evaluation memory budget of 2097152 bytes exhausted" )";

void memoryOnly(Engine& engine) {
    Limits limits;
    limits.maxSteps = 0;
    limits.maxMemory = kBudget;
    engine.setLimits(limits);
}

// Each of these makes one function (or declaration) per round until the
// budget ends the run; the count it reached shows what each one was charged.
// Each holds a few hundred bytes: when only the value that refers to it was
// counted, several times as many fit.
TEST(ScriptHeldMemory, FunctionsScriptsMakeAreCounted) {
    const struct {
        const char* code;
        const char* counter;
    } cases[] = {
        {"var v = []; while (true) { v.push_back(fun(x) { x }) }", "v"},
        {"var v = []; var c = 1; while (true) { v.push_back(fun[c](x, y) { x + y + c }) }", "v"},
        {"var v = []; while (true) { v.push_back(bind(fun(x, y) { x }, _, 1)) }", "v"},
        {R"(var i = 0; while (true) { eval("attr C::a" + to_string(i)); ++i })", "i"},
    };
    for (const auto& c : cases) {
        Engine engine;
        memoryOnly(engine);
        EXPECT_EQ(outcome(engine, c.code), kMemoryExhausted) << c.code;
        // The last growth is charged before the run ends.
        EXPECT_LE(engine.memoryInUse(), kBudget + kBudget / 8) << c.code;
        const Value counter = engine.lookup(c.counter);
        const std::size_t made = counter.is<VectorData>()
                                     ? counter.get<VectorData>().size()
                                     : static_cast<std::size_t>(counter.get<Number>().as<int>());
        EXPECT_GT(made, 0u) << c.code;
        EXPECT_LT(made, kBudget / 256) << c.code;
    }
}

// What a host function keeps for the script (a queued line, a box to show)
// counts while it is kept: a script that queues without end is stopped by
// its budget, and the charge goes when the host lets the item go.
TEST(ScriptHeldMemory, WhatHostFunctionsKeepIsCounted) {
    Engine engine;
    memoryOnly(engine);
    std::vector<std::pair<std::string, HeldMemory>> queue;
    engine.add("Queue", [&queue](const std::string& text) {
        HeldMemory held(text.size() + 64);
        queue.emplace_back(text, std::move(held));
    });
    const std::size_t before = engine.memoryInUse();
    EXPECT_EQ(outcome(engine, R"(var s = "x"; while (s.size() < 65536) { s += s }
                                 while (true) { Queue(s) })"),
              kMemoryExhausted);
    EXPECT_FALSE(queue.empty());
    EXPECT_LE(queue.size() * 65536, kBudget);
    EXPECT_GE(engine.memoryInUse(), before + queue.size() * 65536);
    queue.clear();
    EXPECT_LT(engine.memoryInUse(), before + 65536 * 2);
    // Made while no script runs, a holder charges nothing.
    HeldMemory outside(std::size_t{1} << 30);
    EXPECT_EQ(outside.bytes(), 0u);
}

}  // namespace
