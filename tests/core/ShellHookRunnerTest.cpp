/*
 * Tests ShellHookRunner, which runs each hook command in /bin/sh in the background and reports its
 * wait status to a callback on the main thread. The tests cover status reporting, stop(), which
 * ends running commands and silences every later report, and the limits on how many commands run
 * and wait. Statuses are read with WIFEXITED and WEXITSTATUS.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>

#include "core/ShellHookRunner.h"
#include "tests/support/BusHarness.h"
#include "tests/support/TempHome.h"

using namespace testing_support;

namespace {

// Both commands run at once, so the order of the callbacks is not fixed; sorting puts exit 0
// before exit 3. Format turns %%s into %s for printf, and $0 in a command given to the shell names
// that shell, so the file must hold /bin/sh.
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

// stop() ends all three sleeping commands before it returns, since runningCount is 0 at once.
// Neither the stopped commands nor a command run after stop may report within the following 100
// ms.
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

// Hooks follow the devices this client uses, and a hub's answers about them
// can come fast: at most kMostRunning commands run at once, those beyond
// wait and start in order as others end, and beyond kMostWaiting they are
// refused, each told to its caller.
TEST(ShellHookRunner, RunsAFewCommandsAtOnceQueuesSomeAndRefusesTheRest) {
    // Three commands more than the two limits allow are posted; the surplus is refused at once
    // with HookRunner::kRefused, reported before any command ends. Each started shell appends its
    // PID as one line to the started file, so the line count is the number of commands that
    // started.
    ShellHookRunner runner(std::chrono::seconds(60));
    TempDir dir;
    const std::string release = dir.file("release");
    const std::string started = dir.file("started");
    // Each command notes its start, then waits for the release.
    const wxString command = wxString::Format(
        "echo $$ >> '%s'; while [ ! -e '%s' ]; do sleep 0.05; done", started, release);
    constexpr size_t kRefused = 3;
    constexpr size_t kCommands =
        ShellHookRunner::kMostRunning + ShellHookRunner::kMostWaiting + kRefused;
    std::vector<int> statuses;
    for (size_t i = 0; i < kCommands; ++i)
        runner.run("k", command, [&](int status) { statuses.push_back(status); });
    EXPECT_EQ(runner.runningCount(), ShellHookRunner::kMostRunning);
    EXPECT_EQ(runner.waitingCount(), ShellHookRunner::kMostWaiting);
    ASSERT_TRUE(pumpUntil([&] { return statuses.size() == kRefused; }));
    EXPECT_EQ(statuses, std::vector<int>(kRefused, HookRunner::kRefused));
    const auto startedCount = [&] {
        const std::string text = readFile(started);
        return size_t(std::count(text.begin(), text.end(), '\n'));
    };
    ASSERT_TRUE(pumpUntil([&] { return startedCount() == ShellHookRunner::kMostRunning; }));
    // None of the waiting ones starts while the first ones run.
    EXPECT_EQ(runner.runningCount(), ShellHookRunner::kMostRunning);
    EXPECT_EQ(startedCount(), ShellHookRunner::kMostRunning);

    // Creating the release file lets the polling loops end; meanwhile the highest runningCount
    // seen must stay within kMostRunning, and the final count of started lines shows that refused
    // commands never ran.
    writeFile(release, "");
    size_t mostRunning = 0;
    ASSERT_TRUE(pumpUntil(
        [&] {
            mostRunning = std::max(mostRunning, runner.runningCount());
            return statuses.size() == kCommands;
        },
        std::chrono::seconds(120)));
    EXPECT_LE(mostRunning, ShellHookRunner::kMostRunning);
    EXPECT_EQ(startedCount(), ShellHookRunner::kMostRunning + ShellHookRunner::kMostWaiting);
    // The refused statuses come first, so the exit statuses of the commands that ran start at
    // index kRefused.
    for (size_t i = kRefused; i < kCommands; ++i)
        EXPECT_TRUE(WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) == 0) << statuses[i];
    EXPECT_EQ(runner.waitingCount(), 0u);
}

}  // namespace
