// The window, started as the user would on a private display, against a hub
// that sends its administration package again and again while the window
// asks for the administrator password of the first: each later package is
// ignored, with a log line or counted in one (a few such lines a period for
// each hub), nothing of them stays in the window's memory, and the window
// answers all along.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "core/ProcessHubLineLimiter.h"
#include "tests/app/DaemonSetup.h"
#include "tests/app/InProcessHubs.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace app_test;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Packages of the largest size the window takes (8 MiB).
constexpr std::size_t kPackageBytes = std::size_t{8} << 20;
constexpr int kLaterPackages = 16;
// What the open run holds of the first package, and room for the window's
// own pages; the 16 later packages are 128 MiB.
constexpr long kAllowedGrowthKiB = 64 * 1024;
// A liveness margin, no speed: the window busy with packages did not
// answer for minutes; one that answers within this, with every core busy
// under the sanitizers, is alive (the channel itself gives up after 15 s).
constexpr auto kAllowedAnswer = 10s;

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The packages the log tells were ignored: those with a line of their own
// and those counted once a period was over.
size_t packagesIgnored(const std::string& log) {
    return occurrences(log, "the package of Busy Hub is ignored") +
           countedLines(log, "administration package", "administration packages", "hub Busy Hub");
}

TEST(WindowUnderAdministrationPackages, IgnoresThoseArrivingDuringThePromptAndKeepsNoneOfThem) {
    if (!XvfbServer::available())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    reuseFreedMemoryInChildren();

    simhub::SimHubOptions options;
    options.serial = "SIM-ADMIN-FLOOD";
    options.name = "Busy Hub";
    options.remoteAdmin = true;
    // Bytes the password does not decipher: the prompt comes all the same.
    options.admin.package = std::string(kPackageBytes, '\x5a');
    const std::unique_ptr<simhub::SimulatedHub> hub = startSimulatedHub(options);
    ASSERT_TRUE(hub);

    XvfbServer x;
    ASSERT_TRUE(x.ok());
    VnxSandbox sandbox;
    writeDaemonConfig(sandbox,
                      {{"/Settings/ManualHubs", hubAddress(*hub)}, {"/General/AutoFind", "0"}});
    RunOptions window;
    window.display = x.display();
    // Periods of a second for the lines a hub makes the window log, so the
    // counts of the packages come without waiting a minute.
    window.env = {std::string(ProcessHubLineLimiter::kPeriodVariable) + "=1000"};
    const pid_t pid = sandbox.spawn({}, window);
    ASSERT_TRUE(sandbox.waitForChannel());
    const SandboxChannel channel(sandbox);
    const std::string log = sandbox.defaultLog();
    ASSERT_TRUE(waitUntil([&] {
        return channel.ask("LIST").find("Busy Hub") != std::string::npos;
    })) << readFile(log);

    const long before = residentKiB(pid);
    long peak = before;
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        // One sample every 20 ms.
        while (sampling) {
            peak = std::max(peak, residentKiB(pid));
            std::this_thread::sleep_for(20ms);
        }
    });
    // The first package opens the prompt; the later ones come while it is
    // open.
    for (int i = 0; i <= kLaterPackages; ++i)
        hub->sendAdminPackage();
    const auto ignoredAtLeast = [&](size_t packages) {
        return waitUntil([&] { return packagesIgnored(readFile(log)) >= packages; }, 60s);
    };
    ASSERT_TRUE(ignoredAtLeast(kLaterPackages / 2)) << readFile(log);
    const Clock::time_point askedDuring = Clock::now();
    const std::string answerDuring = channel.ask("IS SERVICE");
    const long answerDuringMs = msSince(askedDuring);
    ASSERT_TRUE(ignoredAtLeast(kLaterPackages)) << readFile(log);
    EXPECT_EQ(packagesIgnored(readFile(log)), size_t(kLaterPackages));

    const Clock::time_point askedAfter = Clock::now();
    const std::string answerAfter = channel.ask("IS SERVICE");
    const long answerAfterMs = msSince(askedAfter);
    sampling = false;
    sampler.join();
    const long after = residentKiB(pid);

    std::cout << kLaterPackages << " packages of " << (kPackageBytes >> 20)
              << " MiB during the prompt: resident KiB before " << before << ", peak " << peak
              << ", after " << after << "; answered in " << answerDuringMs
              << " ms while they came, " << answerAfterMs << " ms after\n";
    EXPECT_EQ(answerDuring, "FALSE");
    EXPECT_EQ(answerAfter, "FALSE");
    EXPECT_LT(answerDuringMs, std::chrono::milliseconds(kAllowedAnswer).count());
    EXPECT_LT(answerAfterMs, std::chrono::milliseconds(kAllowedAnswer).count());
    EXPECT_LT(after - before, kAllowedGrowthKiB);
    // The window still has its prompt open; the sandbox ends it.
}

}  // namespace
