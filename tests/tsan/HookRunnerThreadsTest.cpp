// Hook commands handed to the runner on the main thread while its monitor
// thread reaps the ones that end and starts those that wait for a place:
// the lists of running and waiting commands are shared between the two. Run
// under ThreadSanitizer (make tsan) as well as in the ordinary suite.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/ShellHookRunner.h"
#include "tests/support/BusHarness.h"

using namespace testing_support;

namespace {

TEST(HookRunnerThreads, CommandsQueuedWhileOthersEndAllRunOnce) {
    ShellHookRunner runner(std::chrono::seconds(60));
    constexpr size_t kCommands = ShellHookRunner::kMostRunning * 4;
    std::vector<int> statuses;
    for (size_t i = 0; i < kCommands; ++i) {
        runner.run("k", "exit 0", [&](int status) { statuses.push_back(status); });
        // Some end while the rest are handed over.
        if (i % ShellHookRunner::kMostRunning == 0)
            pumpFor(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(pumpUntil([&] { return statuses.size() == kCommands; }, std::chrono::seconds(120)));
    EXPECT_EQ(statuses, std::vector<int>(kCommands, 0));
    EXPECT_EQ(runner.runningCount() + runner.waitingCount(), 0u);
}

}  // namespace
