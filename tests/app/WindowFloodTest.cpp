// The window, started as the user would on a private display, against a hub
// that sends device records as fast as the window reads them: its memory
// stays bounded (the hub is read at the pace the window handles what it
// says), and it answers within moments of the storm's end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "tests/app/DaemonSetup.h"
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

constexpr auto kFlood = 3s;
// Generous bounds: without its bound the window grew by some 30 MB a second
// of such a storm and answered only minutes after it.
constexpr long kAllowedGrowthKiB = 48 * 1024;
constexpr auto kAllowedAnswer = 5s;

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

    std::string error;
    const std::unique_ptr<simhub::SimulatedHub> hub =
        simhub::SimulatedHub::start(floodingHub(), &error);
    ASSERT_TRUE(hub) << error;
    const std::string address = "127.0.0.1:" + std::to_string(hub->port());

    XvfbServer x;
    ASSERT_TRUE(x.ok());
    VnxSandbox sandbox;
    const pid_t pid = startWindowOnHub(sandbox, x.display(), address);
    ASSERT_GT(pid, 0);
    const SandboxChannel channel(sandbox);
    const std::string log = sandbox.defaultLog();
    ASSERT_TRUE(waitUntil([&] {
        return channel.ask("LIST").find("Flood Device 32") != std::string::npos;
    })) << readFile(log);

    const long before = residentKiB(pid);
    long peak = before;
    hub->flood(std::chrono::duration_cast<std::chrono::milliseconds>(kFlood));
    const Clock::time_point floodStart = Clock::now();
    // While the hub floods: the resident size, and one question on the
    // channel, which waits behind whatever the window has queued.
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        // One sample every 20 ms.
        while (sampling) {
            peak = std::max(peak, residentKiB(pid));
            std::this_thread::sleep_for(20ms);
        }
    });
    ASSERT_TRUE(waitUntil([&] { return hub->floodRecordsSent() >= 2000; }));
    const Clock::time_point askedDuring = Clock::now();
    const std::string answerDuring = channel.ask("IS SERVICE");
    const long answerDuringMs = msSince(askedDuring);
    ASSERT_TRUE(hub->waitForFloodEnd(60s));
    const long floodMs = msSince(floodStart);
    const size_t records = hub->floodRecordsSent();

    const Clock::time_point askedAfter = Clock::now();
    const std::string answerAfter = channel.ask("IS SERVICE");
    const long answerAfterMs = msSince(askedAfter);
    // Whatever the window still held is handled by now.
    EXPECT_THAT(channel.ask("LIST"), HasSubstr("Flood Device 32"));
    sampling = false;
    sampler.join();
    const long after = residentKiB(pid);

    std::cout << "flood: " << records << " records in " << floodMs << " ms ("
              << (floodMs > 0 ? records * 1000 / static_cast<size_t>(floodMs) : 0)
              << " records/s); resident KiB before " << before << ", peak " << peak << ", after "
              << after << "; answered in " << answerDuringMs << " ms during the flood, "
              << answerAfterMs << " ms after it\n";
    EXPECT_EQ(answerDuring, "FALSE");
    EXPECT_EQ(answerAfter, "FALSE");
    EXPECT_GT(records, 1000u);  // a storm indeed, read by the window
    EXPECT_LT(peak - before, kAllowedGrowthKiB);
    EXPECT_LT(after - before, kAllowedGrowthKiB);
    EXPECT_LT(answerAfterMs, std::chrono::milliseconds(kAllowedAnswer).count());
    // The link stayed up all along: the hub was read more slowly, never
    // dropped for silence.
    EXPECT_THAT(readFile(log), Not(HasSubstr("Connection 1 to"))) << readFile(log);

    EXPECT_EQ(channel.ask("EXIT"), "OK");
    const ProcessResult ended = sandbox.wait(pid);
    EXPECT_TRUE(ended.exitedWith(0)) << ended;
}

}  // namespace
