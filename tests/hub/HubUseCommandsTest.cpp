// The use commands over the real channel against a real connection to a
// simulated hub over TLS: the reply waits for the hub's own record, so "OK"
// means the hub bound or released the device, and "FAILED" comes after the
// deadline when the hub takes the bind in and never answers it. A driver
// stand-in takes the place of the USB side; the daemon's run with its real
// driver is tests/app/DaemonHubCommandsTest.cpp.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "control/IPCClient.h"
#include "control/PosixIPCServer.h"
#include "core/PlatformInfo.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/hub/HubUseFixture.h"

using namespace testing_support;
using namespace simhub;
using Clock = std::chrono::steady_clock;

namespace hub_test {
namespace {

class HubUseCommands : public HubUseTest {
protected:
    void SetUp() override {
        HubUseTest::SetUp();
        saved = platformInfo();
        setIpcPaths(ipcDir.file("vnx"), ipcDir.file("vnx_response"), ipcDir.file("vnx_ipc"));
        server = std::make_unique<PosixIPCServer>(app.get(), true);
        ASSERT_TRUE(server->start());
    }
    void TearDown() override {
        if (server)
            server->stop();
        server.reset();
        setIpcPaths(saved.ipcRequestPath, saved.ipcResponsePath, saved.ipcSocketDir);
        HubUseTest::TearDown();
    }

    // One request through the IPC client, answered while the main thread
    // runs the bus.
    std::string reply(const wxString& request) {
        const wxString answer = control_testing::whilePumping<wxString>(
            [request] {
                const Result<wxString> answer = sendSocketRequest(request);
                return answer ? answer.value() : "(no reply: " + answer.error() + ")";
            },
            server.get());
        return answer.utf8_string();
    }

    TempDir ipcDir;
    std::unique_ptr<PosixIPCServer> server;
    PlatformInfo saved;
};

SimDevice device(uint32_t address) {
    SimDevice d;
    d.address = address;
    d.group = 1;
    return d;
}

TEST_F(HubUseCommands, TheReplyWaitsForTheHubsRecordOrTheDeadline) {
    // Group 2 holds no device: its use stays apart from the devices' own.
    SimGroup one;
    one.group = 1;
    SimGroup two;
    two.group = 2;
    SimDevice silent = device(6);
    silent.answersBinds = false;
    SimDevice locked = device(8);
    locked.password = "secret";
    SimDevice alsoLocked = device(9);
    alsoLocked.password = "secret";
    SimDevice held = device(10);
    held.state = 3;
    held.holder = otherClient();
    SimulatedHub& hub =
        startHub(hubWith({one, two}, {device(5), silent, locked, alsoLocked, held}));
    connect(hub, 7);
    ASSERT_EQ(summary(7), "d10:2 d9:1 d8:1 d6:1 d5:1|g2:1 g1:1");

    struct Step {
        const char* request;
        const char* reply;
        uint8_t asked;  // the request the hub must have received
        const char* model;
    };
    const Step steps[] = {
        {"CONNECT DEVICE,Hub7.5", "OK", MSG_DEVICE_BIND, "d10:2 d9:1 d8:1 d6:1 d5:2|g2:1 g1:1"},
        // Connection 7 in the bits above 32.
        {"DISCONNECT DEVICE,30064771077", "OK", MSG_DEVICE_UNBIND,
         "d10:2 d9:1 d8:1 d6:1 d5:1|g2:1 g1:1"},
        {"CONNECT GROUP,hub7.2", "OK", MSG_GROUP_BIND, "d10:2 d9:1 d8:1 d6:1 d5:1|g2:2 g1:1"},
        {"DISCONNECT GROUP,HUB7.2", "OK", MSG_GROUP_UNBIND, "d10:2 d9:1 d8:1 d6:1 d5:1|g2:1 g1:1"},
        // The password goes first; the reply waits for the use it opens.
        {"CONNECT DEVICE,Hub7.8,secret", "OK", MSG_DEVICE_PASSWORD,
         "d10:2 d9:1 d8:2 d6:1 d5:1|g2:1 g1:1"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.request);
        const size_t before = hub.receivedCount(step.asked);
        // "OK" comes only from the hub's record: the deadline says "FAILED".
        EXPECT_EQ(reply(step.request), step.reply);
        EXPECT_EQ(hub.receivedCount(step.asked), before + 1);
        EXPECT_TRUE(waitForSummary(7, step.model)) << summary(7);
    }
    const std::string model = "d10:2 d9:1 d8:2 d6:1 d5:1|g2:1 g1:1";

    // No record confirms these, and they wait at once, each on its own
    // channel thread: the hub takes the bind of device 6 in and never
    // answers it, leaves a wrong password unanswered, and refuses the
    // device another client holds.
    const std::vector<wxString> unconfirmed = {
        "CONNECT DEVICE,Hub7.6", "CONNECT DEVICE,Hub7.9,guess", "CONNECT DEVICE,Hub7.10"};
    const size_t bindsBefore = hub.receivedCount(MSG_DEVICE_BIND);
    const auto start = Clock::now();
    const std::vector<std::string> replies =
        control_testing::whilePumping<std::vector<std::string>>(
            [&unconfirmed] {
                std::vector<std::future<wxString>> pending;
                for (const wxString& request : unconfirmed) {
                    pending.push_back(std::async(std::launch::async, [request] {
                        const Result<wxString> answer = sendSocketRequest(request);
                        return answer ? answer.value() : "(no reply: " + answer.error() + ")";
                    }));
                }
                std::vector<std::string> out;
                for (auto& p : pending)
                    out.push_back(p.get().utf8_string());
                return out;
            },
            server.get());
    EXPECT_EQ(replies, std::vector<std::string>(unconfirmed.size(), "FAILED"));
    EXPECT_GE(Clock::now() - start, IPCServer::ACK_TIMEOUT - std::chrono::milliseconds(100));
    EXPECT_EQ(hub.receivedCount(MSG_DEVICE_BIND), bindsBefore + 2);
    EXPECT_EQ(hub.receivedCount(MSG_DEVICE_PASSWORD), 2u);
    EXPECT_EQ(summary(7), model);
    EXPECT_EQ(server->waiterCount(), 0u);
}

}  // namespace
}  // namespace hub_test
