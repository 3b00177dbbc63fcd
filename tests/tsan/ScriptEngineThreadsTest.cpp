// Script engines on threads of their own, running at the same time. A
// value's box counts its handles without atomics, so no box may be reached
// from two threads at once: not a value of one engine from another's
// thread, nor the void and bool boxes that all values of a thread share.
// Run under ThreadSanitizer (make tsan) as well as in the ordinary suite.

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "admin/script/Engine.h"

namespace {

using vnx::script::Engine;
using vnx::script::Number;
using vnx::script::Value;

// Comparisons yield the shared constant bools, an `if` without `else` the
// shared void, and a function call both through its arguments and result.
constexpr const char* kScript = R"(
def counted(x) { if (x % 3 == 0) { return true } false }
var hits = 0
for (var i = 0; i < 3000; ++i) {
  if (counted(i) && i > -1 && !(i < 0)) { ++hits }
}
hits
)";

TEST(ScriptEngineThreads, EnginesOnSeveralThreadsAtOnce) {
    constexpr int kThreads = 3;
    std::promise<void> start;
    const std::shared_future<void> go = start.get_future().share();
    std::vector<std::future<int>> runs;
    for (int t = 0; t < kThreads; ++t) {
        runs.push_back(std::async(std::launch::async, [go] {
            Engine engine;
            go.wait();
            const Value hits = engine.eval(kScript);
            return hits.get<Number>().as<int>();
        }));
    }
    start.set_value();
    for (std::future<int>& run : runs)
        EXPECT_EQ(run.get(), 1000);
}

}  // namespace
