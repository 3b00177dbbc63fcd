// Forty hubs flooding the client at once with LZ4-compressed messages of
// 8 MiB (some 31 KiB each on the wire): the daemon with texts for the
// user, the window with administration packages while the password prompt
// of the first is open. What the client holds for them is bounded for all
// hubs together, not per hub: it stays within a stated bound above its size
// before the flood, gives the memory back once the flood is over, and
// answers on its channel all along. Bounded per hub, forty hubs grew the
// daemon by some 580 MB, which it kept, and the window by 1.8 GB, which
// packed its main thread for minutes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/Product.h"
#include "tests/app/ClientWatch.h"
#include "tests/app/DaemonSetup.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/XvfbServer.h"

using namespace app_test;
using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kHubs = 40;
constexpr size_t kMessageBytes = size_t{8} << 20;
constexpr size_t kMessagesPerHub = 6;
// Above the size before the flood: at its height, and once it is over.
constexpr long kPeakGrowthKiB = 256 * 1024;
constexpr long kAfterGrowthKiB = 64 * 1024;
constexpr auto kSettle = 30s;
// A liveness margin: an answer slower than this comes from a main thread
// the flood has packed, not from a busy machine. The release build answers
// within a tenth of a second, the sanitized build within some 4 s with every
// core busy; a packed window did not answer for minutes.
constexpr long kFrozenAnswerMs = 15000;

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

struct Flood {
    const char* name;
    bool window;
    // What each hub sends after its login.
    std::vector<std::string> hubArgs;
    // A line the client logs once the flood has reached it.
    const char* logged;
};

TEST(ManyHubsFlood, TheClientStaysWithinOneBoundForAllHubsAndAnswers) {
    reuseFreedMemoryInChildren();
    VnxSandbox files;
    // An administration package the hub sends as it is: bytes no password
    // deciphers (the prompt comes all the same), compressed to some 32 KiB.
    const std::string package = files.file("package.bin");
    std::ofstream(package, std::ios::binary) << std::string(kMessageBytes, '\x5a');
    const std::string count = std::to_string(kMessagesPerHub);
    const Flood floods[] = {
        {"daemon, texts",
         false,
         {"--server-message", std::to_string(kMessageBytes), "--server-messages", count},
         "Server message 1 "},
        {"window, packages during the prompt",
         true,
         {"--admin-package", package, "--admin-packages", count},
         "the package of Flood Hub "},
    };
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.name);
        if (flood.window && !XvfbServer::available()) {
            std::cout << "window not run: Xvfb is not installed (package xvfb)\n";
            continue;
        }
        std::vector<std::string> args = {
            "--hubs",    std::to_string(kHubs), "--name",       "Flood Hub", "--serial",
            "SIM-FLOOD", "--report-streamed",   "--hold-stream"};
        args.insert(args.end(), flood.hubArgs.begin(), flood.hubArgs.end());
        hub_test::SimHubProcess hubs(args, kHubs);
        ASSERT_EQ(hubs.addresses().size(), kHubs) << hubs.banner();

        VnxSandbox sandbox;
        writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"}});
        std::unique_ptr<XvfbServer> x;
        if (flood.window) {
            x = std::make_unique<XvfbServer>();
            ASSERT_TRUE(x->ok());
        }
        const pid_t pid = startClient(sandbox, flood.window ? x->display() : std::string());
        ASSERT_GT(pid, 0);
        const SandboxChannel channel(sandbox);
        ASSERT_EQ(channel.ask("VERSION"), std::string(CLIENT_VERSION));
        // The hubs log in and wait: the size before the flood is the
        // client's with its forty hubs.
        for (const std::string& address : hubs.addresses())
            EXPECT_EQ(channel.ask("KNOWN HUB ADD," + address), "OK");
        // Forty handshakes on a busy machine take a while.
        ASSERT_TRUE(waitUntil(
            [&] { return occurrences(channel.ask("LIST"), " Flood Hub ") >= kHubs; }, 120s))
            << channel.ask("LIST");
        const long before = residentKiB(pid);

        // While the hubs flood: the resident size, and the channel's answer
        // to one question after another.
        ClientWatch watch(pid, channel, 100ms);
        EXPECT_TRUE(hubs.releaseStream());
        // Every hub has sent all it had.
        size_t streamed = 0;
        while (streamed < kHubs) {
            const std::string line = hubs.readLine(120s);
            if (line.empty())
                break;
            if (line.rfind("streamed ", 0) == 0)
                ++streamed;
        }
        EXPECT_EQ(streamed, kHubs);
        const Clock::time_point ended = Clock::now();
        // Once it is over, the memory goes back.
        long after = residentKiB(pid);
        waitUntil(
            [&] {
                after = residentKiB(pid);
                return after - before < kAfterGrowthKiB;
            },
            kSettle);
        const long settledMs = msSince(ended);
        watch.stop();
        const long peak = watch.peakKiB();
        const long slowestAnswerMs = watch.slowestAnswerMs();
        const std::string log =
            readFile(sandbox.defaultLog() + ".0") + readFile(sandbox.defaultLog());
        std::cout << flood.name << ": resident KiB before " << before << ", peak " << peak << ", "
                  << after << " " << settledMs << " ms after the flood; slowest answer "
                  << slowestAnswerMs << " ms\n";
        EXPECT_THAT(log, HasSubstr(flood.logged));
        EXPECT_LT(peak - before, kPeakGrowthKiB);
        EXPECT_LT(after - before, kAfterGrowthKiB);
        EXPECT_LT(slowestAnswerMs, kFrozenAnswerMs);

        // The window still has its prompt open; the sandbox ends it.
        if (!flood.window) {
            const ProcessResult exited = sandbox.stopDaemon();
            EXPECT_TRUE(exited.exitedWith(0)) << exited;
        }
    }
}

}  // namespace
