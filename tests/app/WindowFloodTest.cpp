// The window, started as the user would on a private display, against a hub
// that sends device records as fast as the window reads them: its memory
// stays bounded (the hub is read at the pace the window handles what it
// says), and it answers within moments of the storm's end: behind no more
// than its bounds let it hold, at the pace it handled the storm.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "tests/app/ClientWatch.h"
#include "tests/app/DaemonSetup.h"
#include "tests/app/InProcessHubs.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace app_test;
using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Clock = std::chrono::steady_clock;

// The storm lasts this long and until the window was sent this many
// records: well past what its queue holds, however busy the machine.
constexpr auto kFlood = 3s;
constexpr size_t kFloodRecords = 3000;
// The question during the storm is asked once this many went.
constexpr size_t kRecordsBeforeQuestion = 2000;
// Generous bounds: without its bound the window grew by some 30 MB a second
// of such a storm and answered only minutes after it.
constexpr long kAllowedGrowthKiB = 48 * 1024;
// What the window still had to handle when the storm ended, in records:
// the time its first answer after the storm took, less a slack, at the pace
// the storm went (the hub sends only as fast as the window reads, and the
// window reads only as fast as it handles what it read). Its bounds keep
// that to the room of its queue (1024 messages) and what the link holds, on
// a busy machine as on an idle one, where the answer's time and the pace
// change together. Without the bound on its queue the window held all its
// reader had taken in, 50,000 to 90,000 records of a three-second storm,
// and minutes' worth before its handling of a record was made quick: then
// the estimate is 30,000 records and more. The bound stays below that; with
// every core busy (a load of 25 on 8 cores) a bounded window was seen at
// 16,500, as a busy machine gives other work time after a storm. The slack
// is that time on a less busy one.
constexpr double kBacklogRecords = 25000;
constexpr auto kAnswerSlack = 2s;
// How long a question may wait for an answer at all.
constexpr auto kAnswerDeadline = 120s;

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

simhub::SimHubOptions floodingHub() {
    simhub::SimHubOptions options;
    options.serial = "SIM-FLOOD";
    options.name = "Flood Hub";
    for (uint8_t g = 1; g <= 4; ++g) {
        simhub::SimGroup group;
        group.group = g;
        group.nickname = "Group " + std::to_string(g);
        options.groups.push_back(group);
    }
    for (uint32_t address = 1; address <= 32; ++address) {
        simhub::SimDevice device;
        device.address = address;
        device.group = static_cast<uint8_t>(1 + address % 4);
        device.product = "Flood Device " + std::to_string(address);
        device.serial = "FLOOD" + std::to_string(address);
        options.devices.push_back(device);
    }
    return options;
}

TEST(WindowUnderAFlood, StaysBoundedAndAnswersWithinMomentsOfItsEnd) {
    if (!XvfbServer::available())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    reuseFreedMemoryInChildren();

    const std::unique_ptr<simhub::SimulatedHub> hub = startSimulatedHub(floodingHub());
    ASSERT_TRUE(hub);

    XvfbServer x;
    ASSERT_TRUE(x.ok());
    VnxSandbox sandbox;
    const pid_t pid = startWindowOnHub(sandbox, x.display(), hubAddress(*hub));
    ASSERT_GT(pid, 0);
    const SandboxChannel channel(sandbox);
    const std::string log = sandbox.defaultLog();
    ASSERT_TRUE(waitUntil([&] {
        return channel.ask("LIST").find("Flood Device 32") != std::string::npos;
    })) << readFile(log);

    const long before = residentKiB(pid);
    long peak = before;
    hub->flood(std::chrono::duration_cast<std::chrono::milliseconds>(kFlood), kFloodRecords);
    const Clock::time_point floodStart = Clock::now();
    // While the hub floods: the resident size, when the hub sent its last
    // record, and one question on the channel, which waits behind whatever
    // the window has queued.
    std::atomic<bool> sampling{true};
    long stormMs = 0;
    std::thread sampler([&] {
        // One sample every 20 ms.
        size_t seen = 0;
        while (sampling) {
            peak = std::max(peak, residentKiB(pid));
            const size_t sent = hub->floodRecordsSent();
            if (sent != seen) {
                seen = sent;
                stormMs = msSince(floodStart);
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    ASSERT_TRUE(waitUntil([&] { return hub->floodRecordsSent() >= kRecordsBeforeQuestion; }, 120s));
    const TimedAnswer answerDuring = askTimed(channel, "IS SERVICE", kAnswerDeadline);
    ASSERT_TRUE(hub->waitForFloodEnd(120s));
    const size_t records = hub->floodRecordsSent();

    const TimedAnswer answerAfter = askTimed(channel, "IS SERVICE", kAnswerDeadline);
    // Whatever the window still held is handled by now.
    EXPECT_THAT(channel.ask("LIST"), HasSubstr("Flood Device 32"));
    sampling = false;
    sampler.join();
    const long after = residentKiB(pid);
    const double recordsPerMs = static_cast<double>(records) / std::max(stormMs, 1L);
    const double backlog =
        recordsPerMs *
        std::max(0L, answerAfter.ms - std::chrono::milliseconds(kAnswerSlack).count());

    std::cout << "flood: " << records << " records in " << stormMs << " ms ("
              << static_cast<long>(recordsPerMs * 1000) << " records/s); resident KiB before "
              << before << ", peak " << peak << ", after " << after << "; answered in "
              << answerDuring.ms << " ms during the flood, " << answerAfter.ms
              << " ms after it, behind some " << static_cast<long>(backlog) << " records\n";
    EXPECT_EQ(answerDuring.text, "FALSE");
    EXPECT_EQ(answerAfter.text, "FALSE");
    EXPECT_GE(records, kFloodRecords);  // a storm indeed, read by the window
    EXPECT_LT(peak - before, kAllowedGrowthKiB);
    EXPECT_LT(after - before, kAllowedGrowthKiB);
    EXPECT_LT(backlog, kBacklogRecords);
    // The link stayed up all along: the hub was read more slowly, never
    // dropped for silence.
    EXPECT_THAT(readFile(log), Not(HasSubstr("Connection 1 to"))) << readFile(log);

    EXPECT_EQ(channel.ask("EXIT"), "OK");
    const ProcessResult ended = sandbox.wait(pid);
    EXPECT_TRUE(ended.exitedWith(0)) << ended;
}

}  // namespace
