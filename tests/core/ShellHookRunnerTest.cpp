#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>

#include "core/ShellHookRunner.h"
#include "tests/support/BusHarness.h"
#include "tests/support/TempHome.h"

using namespace testing_support;

namespace {

TEST(ShellHookRunner, ReportsTheStatusOnTheMainThread) {
    ShellHookRunner runner(std::chrono::seconds(30));
    TempDir dir;
    std::vector<int> statuses;
    runner.run("k1", "exit 3", [&](int status) { statuses.push_back(status); });
    runner.run("k2", wxString::Format("printf '%%s' \"$0\" > '%s'", dir.file("out")),
               [&](int status) { statuses.push_back(status); });
    ASSERT_TRUE(pumpUntil([&] { return statuses.size() == 2; }));
    std::sort(statuses.begin(), statuses.end());
    EXPECT_TRUE(WIFEXITED(statuses[0]) && WEXITSTATUS(statuses[0]) == 0);
    EXPECT_TRUE(WIFEXITED(statuses[1]) && WEXITSTATUS(statuses[1]) == 3);
    EXPECT_EQ(readFile(dir.file("out")), "/bin/sh");
    EXPECT_EQ(runner.runningCount(), 0u);
}

TEST(ShellHookRunner, StopEndsEverythingAndReportsNothingMore) {
    ShellHookRunner runner(std::chrono::seconds(30));
    int reported = 0;
    for (int i = 0; i < 3; ++i)
        runner.run("k", "sleep 1000", [&](int) { ++reported; });
    EXPECT_EQ(runner.runningCount(), 3u);
    runner.stop();
    EXPECT_EQ(runner.runningCount(), 0u);
    runner.run("k", "true", [&](int) { ++reported; });
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(reported, 0);
}

}  // namespace
