// The daemon against a hub that answers at once but whose link carries few
// bytes a second, as a remote site over a VPN: a bulk IN reply then takes
// several keep-alive timeouts on the wire, and the ping replies wait behind
// it. The hub is alive while the reply's bytes arrive: each reply is
// delivered whole and the hub is kept, one reply or several in a row. A hub
// that sends nothing at all is still dropped at the keep-alive's timeout.
// Counted by whole messages only, the keep-alive dropped the slow hub in
// the middle of its first reply.
//
// The daemon runs as built, against vnx-simhub pacing what it sends
// (--send-rate); the test plays the kernel's side of the device's stream
// (DaemonVhciEnd.h). Every size is the smallest that shows the fault with a
// keep-alive timeout of 2 s.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/DaemonSetup.h"
#include "tests/app/DaemonVhciEnd.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/simusb/SimUsbDevice.h"
#include "tests/usb/KernelEnd.h"

using namespace app_test;
using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kKeepAliveTimeout = 2s;
// What the hub's link carries: a reply of 1 MiB takes some 7 s, three and a
// half keep-alive timeouts; one of 384 KiB some 2.6 s, more than one.
constexpr char kSendRate[] = "150000";

struct Case {
    const char* name;
    std::vector<std::string> hubArgs;
    // Bulk IN replies, one after another, each of `bytes` (its data first
    // goes out through the device's loopback, at the client's pace).
    int replies;
    uint32_t bytes;
    // Whether the hub is to be dropped at the keep-alive's timeout.
    bool dropped;
};

// One case, against a hub and a daemon of its own; an assertion that fails
// ends the case, not the others.
void runCase(const Case& c) {
    std::vector<std::string> args = {"--name", "Slow Hub", "--serial", "SIM-SLOW",      "--devices",
                                     "0",      "--groups", "1",        "--usb-devices", "1"};
    args.insert(args.end(), c.hubArgs.begin(), c.hubArgs.end());
    hub_test::SimHubProcess hub(args);
    ASSERT_NE(hub.port(), 0) << hub.banner();
    VnxSandbox sandbox;
    writeDaemonConfig(sandbox, {{"/Settings/ManualHubs", hub.address()},
                                {"/General/AutoFind", "0"},
                                // No second connection after a drop.
                                {"/General/AutoRefreshLookupPeriod", "3600"},
                                {"/Transport/KeepAlivePeriod", "1"},
                                {"/Transport/KeepAliveTimeout",
                                 std::to_string(std::chrono::seconds(kKeepAliveTimeout).count())},
                                // The silent hub leaves the login unanswered too: its own
                                // limit must not end the link first.
                                {"/Transport/LoginTimeout", "60"}});
    DaemonVhciEnd vhci(sandbox);
    ASSERT_TRUE(sandbox.startDaemon());
    const SandboxChannel channel(sandbox);
    const std::string log = sandbox.defaultLog();

    if (c.replies > 0) {
        ASSERT_TRUE(waitForReply(sandbox, "LIST", "(Slow Hub.1)")) << channel.ask("LIST");
        const std::shared_ptr<usb_testing::KernelEnd> end =
            vhci.useConfigured(sandbox.daemonPid(), channel, "Slow Hub.1");
        if (!end && vhci.refused())
            GTEST_SKIP() << vhci.error();
        ASSERT_TRUE(end) << vhci.error();
        uint32_t seqnum = 1;
        usb_testing::KernelEnd::Answer answer;
        for (int i = 0; i < c.replies; ++i) {
            SCOPED_TRACE("reply " + std::to_string(i + 1));
            const std::vector<uint8_t> data =
                usb_testing::randomBytes(c.bytes, static_cast<uint32_t>(i));
            end->submit(
                usb_testing::transferCommand(++seqnum, SimUsbDevice::kBulkOutEndpoint, c.bytes),
                data);
            ASSERT_TRUE(end->read(&answer)) << readFile(log);
            ASSERT_EQ(answer.header.status, 0);
            const auto asked = Clock::now();
            end->submit(
                usb_testing::transferCommand(++seqnum, SimUsbDevice::kBulkInEndpoint, c.bytes));
            ASSERT_TRUE(end->read(&answer)) << readFile(log);
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
            std::cout << c.name << ": reply " << i + 1 << " of " << c.bytes << " bytes took "
                      << took.count() << " ms\n";
            EXPECT_EQ(answer.header.status, 0);
            EXPECT_TRUE(answer.data == data) << answer.data.size() << " bytes came";
            // The link is as slow as the case needs: the reply took longer on
            // the wire than the keep-alive's timeout.
            EXPECT_GT(took.count(), std::chrono::milliseconds(kKeepAliveTimeout).count());
        }
        // The hub kept, its device still in use.
        EXPECT_TRUE(waitForReply(sandbox, "LIST", "(Slow Hub.1) (In-use by you)"))
            << channel.ask("LIST");
        EXPECT_THAT(readFile(log), Not(HasSubstr("keepalive timeout")));
    }
    if (c.dropped) {
        EXPECT_TRUE(
            waitForText(log, "Server keepalive timeout, shutting down connection 1...", 1, 20s))
            << readFile(log);
        EXPECT_TRUE(waitForText(log, "Connection 1 to " + hub.address() + " closed"))
            << readFile(log);
    }
    const ProcessResult daemon = sandbox.stopDaemon();
    EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
}

TEST(DaemonSlowLink, AHubIsAliveWhileTheBytesOfItsRepliesArrive) {
    const Case cases[] = {
        {"one reply over several timeouts", {"--send-rate", kSendRate}, 1, 1u << 20, false},
        {"replies in a row, each over a timeout", {"--send-rate", kSendRate}, 3, 384u << 10, false},
        {"a hub that sends nothing", {"--fault", "silent"}, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runCase(c);
        if (::testing::Test::IsSkipped())
            return;
    }
}

}  // namespace
