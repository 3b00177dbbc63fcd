// The largest state a daemon serves through its control channel: as many
// devices as 16 hubs of 256 hold, here one simulated hub with 4096 devices
// in 255 groups (the most a hub can number), so the answers are at least as
// long. The service front-end's poll takes the client state over the socket
// and turns it into records, then finds nothing changed; the full listing
// and the client state reach the command line over the FIFO pair.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>

#include "control/IPCClient.h"
#include "control/ServiceApplication.h"
#include "control/ServiceStatePoll.h"
#include "tests/app/DaemonSetup.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/BusHarness.h"
#include "tests/support/VnxSandbox.h"

using namespace app_test;
using namespace testing_support;

namespace {

constexpr size_t kDevices = 4096;
constexpr size_t kGroups = 255;

TEST(DaemonLargeState, FourThousandDevicesPassTheChannelAndTheFrontEndsPoll) {
    hub_test::SimHubProcess hub({"--serial", "SIM-BIG", "--name", "Big Hub", "--devices",
                                 std::to_string(kDevices), "--groups", std::to_string(kGroups)});
    ASSERT_NE(hub.port(), 0) << hub.banner();
    VnxSandbox sandbox;
    writeDaemonConfig(sandbox, {{"/Settings/ManualHubs", hub.address()}});
    ASSERT_TRUE(sandbox.startDaemon());
    // The hub sends its groups, then its devices: the last one is there once
    // all are.
    ASSERT_TRUE(waitForReply(sandbox, "DEVICE INFO,Big Hub.4096", "PRODUCT: Sim Device 4096\n"));

    // The front end's poll, over the socket: every record once, then none.
    SandboxChannel channel(sandbox);
    MessageRecorder records({EVT_CONNECTION_CHANGED, EVT_GROUP_CHANGED, EVT_DEVICE_CHANGED});
    std::atomic<int> asked{0};
    std::atomic<bool> ended{false};
    ServiceStatePoll::Handlers handlers;
    handlers.serviceLost = [&ended](const wxString& error) {
        ADD_FAILURE() << "service lost: " << error;
        ended = true;
    };
    handlers.unreadableAnswer = [&ended](const wxString& summary) {
        ADD_FAILURE() << "unreadable: " << summary;
        ended = true;
    };
    const ServiceStatePoll::Request overSocket = ServiceApplication::socketPollRequest();
    ServiceStatePoll poll(
        [&asked, overSocket](const wxString& request, int stopFd) -> Result<wxString> {
            if (request == "GET FULL STATE")
                ++asked;
            return overSocket(request, stopFd);
        },
        handlers);
    ASSERT_TRUE(poll.start());
    // Asked a third time, the poll has compared two answers.
    ASSERT_TRUE(pumpUntil([&] { return asked >= 3 || ended; }, std::chrono::seconds(60)));
    poll.stop();
    pumpPending();
    EXPECT_EQ(records.count(EVT_CONNECTION_CHANGED), 1u);
    EXPECT_EQ(records.count(EVT_GROUP_CHANGED), kGroups);
    EXPECT_EQ(records.count(EVT_DEVICE_CHANGED), kDevices);

    // The command line, over the FIFO pair.
    const ProcessResult list = sandbox.control("LIST FULL");
    EXPECT_TRUE(list.exitedWith(0)) << list.err;
    EXPECT_EQ(occurrences(list.out, "\n          PRODUCT: Sim Device "), kDevices);
    EXPECT_EQ(occurrences(list.out, "\n      GROUP: "), kGroups);
    const ProcessResult state = sandbox.control("GET FULL STATE");
    EXPECT_TRUE(state.exitedWith(0)) << state.err;
    EXPECT_EQ(occurrences(state.out, "<device "), kDevices);
    EXPECT_EQ(occurrences(state.out, "<group "), kGroups);
    std::cout << "LIST FULL: " << list.out.size() << " bytes, GET FULL STATE: " << state.out.size()
              << " bytes, limit " << MAX_IPC_REPLY << " bytes\n";
}

}  // namespace
