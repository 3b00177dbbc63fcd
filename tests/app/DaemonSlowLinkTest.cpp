// The daemon against a hub that answers at once but whose link carries few
// bytes a second, as a remote site over a VPN: a bulk IN reply then takes
// several keep-alive timeouts on the wire, and the ping replies wait behind
// it. The hub is alive while the reply's bytes arrive: each reply is
// delivered whole and the hub is kept, one reply or several in a row. A hub
// that sends nothing at all is still dropped at the keep-alive's timeout.
// Counted by whole messages only, the keep-alive dropped the slow hub in
// the middle of its first reply.
//
// But a hub that begins a large message and then sends a byte of it now and
// then is no slow link: it holds no room for what it does not send, so
// other hubs' messages, records and replies pass it at once, and it is
// dropped, with a line, once its message falls behind the pace a message
// must keep (hub/MessagePace.h). Room for the whole announced size taken at
// the frame's header, six such hubs held all the room for large messages
// (two, that for compressed bodies) for as long as they went on: another
// hub's texts and a use of its device waited without end, and nothing was
// logged.
//
// The daemon runs as built, against vnx-simhub pacing what it sends
// (--send-rate) or trickling a message (--trickle); the test plays the
// kernel's side of the device's stream (DaemonVhciEnd.h) where a case moves
// data, and the silent hub's case needs none of it. Every size is the
// smallest that shows the fault with a keep-alive timeout of a few seconds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/DaemonSetup.h"
#include "tests/app/DaemonVhciEnd.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/TempHome.h"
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
// Six times the floor pace of a message with this timeout (16 KiB a
// second, hub/MessagePace.h), as 20 KB/s is with the default of 10 s: the
// slowest link the client serves.
constexpr char kSlowestRate[] = "98304";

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
        {"a reply at the slowest link's pace", {"--send-rate", kSlowestRate}, 1, 384u << 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runCase(c);
        if (::testing::Test::IsSkipped())
            return;
    }
}

// Apart from the cases that move data: it needs no look into the daemon's
// sockets, so a system that refuses that still runs it.
TEST(DaemonSlowLink, AHubThatSendsNothingIsDropped) {
    runCase({"a hub that sends nothing", {"--fault", "silent"}, 0, 0, true});
}

// The trickling hubs' cases: a keep-alive timeout of a few seconds, and a
// byte every second from each trickling hub, so each is alive by the
// keep-alive's judgement all along.
constexpr auto kTrickleKeepAlive = 5s;
constexpr char kTrickleEvery[] = "1000";
constexpr char kAnnounced[] = "8388608";
// The good hub's text: half of it random letters, so that its LZ4 body is
// larger than a link keeps a buffer for (128 KiB) and holds room among the
// compressed bodies, and its message room among large messages.
constexpr size_t kGoodText = 400 * 1000;
// The line that tells why a trickling hub was dropped.
constexpr char kTooSlow[] = "Hub keeps a message waiting, shutting down connection";

std::string halfRandomText(size_t bytes) {
    std::string text;
    text.reserve(bytes);
    unsigned seed = 61;
    while (text.size() < bytes) {
        for (int i = 0; i < 32 && text.size() < bytes; ++i)
            text.push_back(static_cast<char>('a' + rand_r(&seed) % 26));
        text.append(std::min<size_t>(32, bytes - text.size()), 'x');
    }
    return text;
}

using Milliseconds = std::chrono::milliseconds;

Milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<Milliseconds>(Clock::now() - start);
}

TEST(DaemonSlowLink, HubsThatTrickleAMessageHoldBackNoOtherHubAndAreDropped) {
    struct Trickle {
        const char* name;
        const char* announce;  // the switch of vnx-simhub
        size_t hubs;
    };
    const Trickle cases[] = {
        {"six hubs announcing 8 MiB messages", "--trickle", 6},
        {"two hubs announcing 8 MiB compressed bodies", "--trickle-compressed", 2},
    };
    for (const Trickle& c : cases) {
        SCOPED_TRACE(c.name);
        VnxSandbox sandbox;
        writeFile(sandbox.file("text"), halfRandomText(kGoodText));
        hub_test::SimHubProcess good({"--name", "Good Hub", "--serial", "SIM-GOOD", "--devices",
                                      "0", "--groups", "1", "--usb-devices", "1",
                                      "--server-message-file", sandbox.file("text"),
                                      "--hold-stream", "--report-streamed"});
        ASSERT_NE(good.port(), 0) << good.banner();
        hub_test::SimHubProcess tricklers(
            {"--hubs", std::to_string(c.hubs), "--name", "Trickle Hub", "--serial", "SIM-TRICKLE",
             "--devices", "0", c.announce, kAnnounced, "--trickle-every", kTrickleEvery,
             "--hold-stream"},
            c.hubs);
        ASSERT_EQ(tricklers.addresses().size(), c.hubs) << tricklers.banner();
        std::string known = good.address();
        for (const std::string& address : tricklers.addresses())
            known += "," + address;
        writeDaemonConfig(sandbox,
                          {{"/Settings/ManualHubs", known},
                           {"/General/AutoFind", "0"},
                           // A dropped hub is not connected again while the case runs.
                           {"/General/AutoRefreshLookupPeriod", "3600"},
                           {"/Transport/KeepAlivePeriod", "1"},
                           {"/Transport/KeepAliveTimeout",
                            std::to_string(std::chrono::seconds(kTrickleKeepAlive).count())}});
        ASSERT_TRUE(sandbox.startDaemon());
        const SandboxChannel channel(sandbox);
        const std::string log = sandbox.defaultLog();
        ASSERT_TRUE(waitUntil([&] {
            const std::string list = channel.ask("LIST");
            return list.find("(Good Hub.1)") != std::string::npos &&
                   occurrences(list, " Trickle Hub ") >= c.hubs;
        })) << channel.ask("LIST");

        // The tricklers begin their messages; the good hub sends its text
        // and asks the time after it, and its device is used.
        const auto announced = Clock::now();
        ASSERT_TRUE(tricklers.releaseStream());
        ASSERT_TRUE(good.releaseStream());
        const bool streamed = good.readLine(kTrickleKeepAlive) == "streamed SIM-GOOD";
        const Milliseconds streamTook = since(announced);
        const std::string used = channel.ask("CONNECT DEVICE,Good Hub.1");
        const Milliseconds useTook = since(announced);
        // Meanwhile no trickling hub was dropped yet: they held their
        // messages open all the while the good hub was served.
        const size_t droppedMeanwhile = occurrences(readFile(log), kTooSlow);
        std::cout << c.name << ": the good hub's text and the record after it read after "
                  << streamTook.count() << " ms, its device used after " << useTook.count()
                  << " ms, " << droppedMeanwhile << " trickling hubs dropped by then\n";
        EXPECT_TRUE(streamed) << readFile(log);
        EXPECT_EQ(used, "OK") << readFile(log);
        // Never held for as long as the keep-alive's timeout.
        EXPECT_LT(useTook, kTrickleKeepAlive);
        EXPECT_EQ(droppedMeanwhile, 0u);

        // Each trickling hub is dropped with the line that says why, once
        // its message fell behind: soon after the keep-alive's timeout.
        const bool allDropped = waitForText(log, kTooSlow, c.hubs, 3 * kTrickleKeepAlive);
        const Milliseconds droppedAfter = since(announced);
        std::cout << c.name << ": " << occurrences(readFile(log), kTooSlow) << " of " << c.hubs
                  << " trickling hubs dropped after " << droppedAfter.count() << " ms\n";
        EXPECT_TRUE(allDropped) << readFile(log);
        const std::string text = readFile(log);
        const size_t line = text.find(kTooSlow);
        if (line != std::string::npos)
            std::cout << text.substr(line, text.find('\n', line) - line) << "\n";
        EXPECT_GE(droppedAfter, kTrickleKeepAlive);
        // The good hub kept, its device in use.
        EXPECT_TRUE(waitForReply(sandbox, "LIST", "(Good Hub.1) (In-use by you)"))
            << channel.ask("LIST");
        EXPECT_THAT(text, Not(HasSubstr("keepalive timeout")));
        EXPECT_THAT(text, Not(HasSubstr("Connection 1 to " + good.address() + " closed")));
        const ProcessResult daemon = sandbox.stopDaemon();
        EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
    }
}

}  // namespace
