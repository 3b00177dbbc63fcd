// The window, started as the user would on a private display, while hubs
// send it texts for the user: one hub short notices, each different, at a
// steady pace, and four hubs messages and notices of 8 MB each
// (LZ4-compressed on the wire) as fast as the window reads them. Whatever
// comes, the window's main loop keeps turning: it answers the pings a
// window manager sends, by which a desktop judges whether a program still
// answers, from the first text to the window's handling of the last.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/DaemonSetup.h"
#include "tests/app/InProcessHubs.h"
#include "tests/app/WindowPing.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace app_test;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// The longest a ping may wait for its answer. The window answers within a
// second; the margin holds for a sanitized build on a machine whose every
// core is busy. What it catches: a window whose message list took each row
// as it came left its pings unanswered for ten seconds and more, from the
// moment its list was full until the hub stopped; a box that wrapped a
// hub's text of one long word did so for seconds each time it was shown.
constexpr auto kAllowedWait = 3s;
// The longest a flood may take to be sent and handled.
constexpr auto kFloodDeadline = 180s;

constexpr uint32_t kEightMegabytes = 8u << 20;

struct Flood {
    const char* what;
    size_t hubs;
    simhub::SimTexts messages;
    simhub::SimTexts notices;
    uint32_t perSecond;  // 0: as fast as the window reads them
    size_t pacedAfter;   // texts that go at once before the pace
};

// A hub with one device, whose texts wait until released.
simhub::SimHubOptions textHub(const Flood& flood, size_t number, std::atomic<size_t>* streamed) {
    simhub::SimHubOptions options;
    options.serial = "SIM-TEXT-" + std::to_string(number);
    options.name = "Text Hub " + std::to_string(number);
    simhub::SimGroup group;
    group.group = 1;
    options.groups.push_back(group);
    simhub::SimDevice device;
    device.group = 1;
    device.product = "Device of hub " + std::to_string(number);
    options.devices.push_back(device);
    options.serverMessages = flood.messages;
    options.notices = flood.notices;
    options.streamPerSecond = flood.perSecond;
    options.streamPacedAfter = flood.pacedAfter;
    options.holdStream = true;
    options.onStreamedAfterLogin = [streamed] { ++*streamed; };
    return options;
}

TEST(WindowMessageFlood, TheWindowAnswersItsPingsWhateverHubsSend) {
    if (!XvfbServer::available())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    simhub::ignoreSigpipe();
    const Flood floods[] = {
        // A full list, then a few notices a second: each row displaced the
        // oldest, the column was fitted to every row again, and the window
        // stopped answering until the hub stopped.
        {"one hub, a full list, then 20 short notices a second", 1, {}, {1200, 100}, 20, 1000},
        {"one hub, 1,000 short notices a second", 1, {}, {10000, 100}, 1000, 0},
        // The first message's box stays open: the rest waits behind it.
        {"four hubs, messages and notices of 8 MB",
         4,
         {2, kEightMegabytes},
         {20, kEightMegabytes},
         0,
         0},
    };
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.what);
        std::atomic<size_t> streamed{0};
        std::vector<std::unique_ptr<simhub::SimulatedHub>> hubs;
        for (size_t i = 1; i <= flood.hubs; ++i) {
            hubs.push_back(startSimulatedHub(textHub(flood, i, &streamed)));
            ASSERT_TRUE(hubs.back());
        }

        XvfbServer x;
        ASSERT_TRUE(x.ok());
        VnxSandbox sandbox;
        const pid_t pid = startWindowOnHub(sandbox, x.display(), hubAddresses(hubs));
        ASSERT_GT(pid, 0);
        const SandboxChannel channel(sandbox);
        std::unique_ptr<WindowPing> ping;
        ASSERT_TRUE(waitUntil([&] {
            ping = std::make_unique<WindowPing>(x.display(), pid);
            return ping->ok();
        })) << "the window did not come on screen";
        // Every hub logged in, its texts held back until now.
        ASSERT_TRUE(waitUntil([&] {
            return occurrences(channel.ask("LIST"), "Device of hub") == flood.hubs;
        })) << channel.ask("LIST");

        const auto start = std::chrono::steady_clock::now();
        for (const auto& hub : hubs)
            hub->releaseStream();
        EXPECT_TRUE(waitUntil([&] { return streamed == flood.hubs; }, kFloodDeadline));
        // A record behind the texts: once the window shows it, it has read
        // and handled everything before it.
        for (size_t i = 0; i < hubs.size(); ++i) {
            simhub::SimDevice last = hubs[i]->options().devices.front();
            last.product = "Read to the end " + std::to_string(i + 1);
            hubs[i]->updateDevice(last);
        }
        EXPECT_TRUE(waitUntil(
            [&] { return occurrences(channel.ask("LIST"), "Read to the end") == flood.hubs; },
            kFloodDeadline));
        ping->stop();
        std::cout << flood.what << ": "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count()
                  << " ms; " << ping->answered() << " pings answered, the slowest after "
                  << ping->longestWaitMs() << " ms\n";
        EXPECT_GT(ping->answered(), 0);
        EXPECT_LT(ping->longestWaitMs(), std::chrono::milliseconds(kAllowedWait).count());

        EXPECT_EQ(channel.ask("EXIT"), "OK");
        const ProcessResult ended = sandbox.wait(pid);
        EXPECT_TRUE(ended.exitedWith(0)) << ended;
    }
}

}  // namespace
