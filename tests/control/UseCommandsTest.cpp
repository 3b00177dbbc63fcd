// Use and stop-using commands over the real channel: "OK" as soon as the
// hub side's record shows the new state, "FAILED" after the deadline when no
// such record comes, and the waiters' matching rules.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "tests/control/CommandFixture.h"

using namespace control_testing;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

// A request sent over the socket on its own thread; the test's main thread
// keeps the bus running meanwhile.
std::future<ClientResult> sendLater(const wxString& request) {
    return std::async(std::launch::async,
                      [request] { return ClientResult(sendSocketRequest(request)); });
}

bool isReady(std::future<ClientResult>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

class UseCommandsTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        startInstance(true);
        addHubs();
    }

    // Requests sent at once, each on its own socket connection; their replies in order.
    std::vector<wxString> together(const std::vector<wxString>& requests) {
        std::vector<std::future<ClientResult>> pending;
        for (const wxString& request : requests)
            pending.push_back(sendLater(request));
        EXPECT_TRUE(pumpUntil(
            [&] {
                for (auto& f : pending)
                    if (!isReady(f))
                        return false;
                return true;
            },
            60s));
        std::vector<wxString> replies;
        for (auto& f : pending) {
            const ClientResult r = f.get();
            EXPECT_TRUE(r.ok) << r.error;
            replies.push_back(r.reply);
        }
        return replies;
    }
};

TEST_F(UseCommandsTest, DeviceAndGroupAnswerOkOnceTheHubConfirms) {
    const auto start = Clock::now();
    EXPECT_EQ(reply("CONNECT DEVICE,VX02-Hub.1202"), "OK");
    // The reply comes with the record, long before the deadline.
    EXPECT_LT(Clock::now() - start, 3s);
    ASSERT_EQ(recorder->count(EVT_PERFORM_USE_DEVICE), 1u);
    EXPECT_EQ(recorder->payloads<QualifiedAddressPayload>(EVT_USE_DEVICE)[0].address, 1202u);

    EXPECT_EQ(reply("DISCONNECT DEVICE,VX02-Hub.1202", Transport::Fifo), "OK");
    EXPECT_EQ(recorder->count(EVT_PERFORM_STOP_USING_DEVICE), 1u);

    EXPECT_EQ(reply("CONNECT GROUP,vx02-hub.2"), "OK");
    ASSERT_EQ(recorder->count(EVT_USE_GROUP), 1u);
    EXPECT_EQ(recorder->payloads<QualifiedGroupPayload>(EVT_USE_GROUP)[0].group, 2u);
    EXPECT_EQ(reply("DISCONNECT GROUP,VX02-Hub.2"), "OK");
    EXPECT_EQ(recorder->count(EVT_PERFORM_STOP_USING_GROUP), 1u);

    // A hub name holding dots is split at the last one.
    EXPECT_EQ(reply("CONNECT DEVICE,VX02-Hub.local.1201"), "OK");
    const auto used = recorder->payloads<QualifiedAddressPayload>(EVT_USE_DEVICE);
    EXPECT_EQ(used.back().connectionId, 2u);
    // The number form: connection 2 in the bits above 32.
    EXPECT_EQ(reply("DISCONNECT DEVICE,8589935793"), "OK");
    EXPECT_EQ(server->waiterCount(), 0u);
}

TEST_F(UseCommandsTest, NoMatchingRecordWithinTheDeadlineIsFailed) {
    hub->answerDevice(1299, 1, HubSide::Answer::Silent);
    hub->answerDevice(1202, 1, HubSide::Answer::OtherClient);
    hub->answerGroup(3, 1, HubSide::Answer::Silent);
    // Device 1201 of hub 1 is released, but the hub answers for another hub's 1201.
    hub->answerDevice(1201, 1, HubSide::Answer::Silent);
    BusBindings otherHub;
    otherHub.bind(EVT_PERFORM_STOP_USING_DEVICE, [this](wxThreadEvent& e) {
        e.Skip();
        postMessage(EVT_DEVICE_CHANGED, hub->deviceIn(1201, 2, 1, false));
    });

    const auto start = Clock::now();
    const std::vector<wxString> replies =
        together({"CONNECT DEVICE,VX02-Hub.1299", "CONNECT DEVICE,VX02-Hub.1202",
                  "CONNECT GROUP,VX02-Hub.3", "DISCONNECT DEVICE,VX02-Hub.1201"});
    const auto elapsed = Clock::now() - start;
    for (const wxString& r : replies)
        EXPECT_EQ(r, "FAILED");
    // One deadline of 4000 ms each, all waiting at the same time.
    EXPECT_GE(elapsed, IPCServer::ACK_TIMEOUT - 100ms);
    EXPECT_LT(elapsed, 2 * IPCServer::ACK_TIMEOUT);
    EXPECT_EQ(server->waiterCount(), 0u);
    // The requests were made all the same.
    EXPECT_EQ(recorder->count(EVT_PERFORM_USE_DEVICE), 2u);
    EXPECT_EQ(recorder->count(EVT_PERFORM_USE_GROUP), 1u);
}

TEST_F(UseCommandsTest, OneRecordReleasesEveryWaiterForThatGroup) {
    hub->answerGroup(3, 1, HubSide::Answer::Silent);
    std::vector<std::future<ClientResult>> pending;
    for (int i = 0; i < 2; ++i)
        pending.push_back(sendLater("CONNECT GROUP,VX02-Hub.3"));
    ASSERT_TRUE(pumpUntil([&] { return server->waiterCount() == 2; }));
    post(hub->groupIn(3, 1, 2, true));
    ASSERT_TRUE(pumpUntil([&] { return isReady(pending[0]) && isReady(pending[1]); }));
    EXPECT_EQ(pending[0].get().reply, "OK");
    EXPECT_EQ(pending[1].get().reply, "OK");
}

TEST_F(UseCommandsTest, APasswordGoesWithTheUseAndTheReplyWaitsAsForAnyUse) {
    hub->answerDevice(1202, 1, HubSide::Answer::Silent);
    std::future<ClientResult> pending = sendLater("CONNECT DEVICE,VX02-Hub.1202,se,cret");
    ASSERT_TRUE(recorder->waitFor(EVT_SEND_DEVICE_PASSWORD));
    const auto sent = recorder->payloads<AddressConnIdStringPayload>(EVT_SEND_DEVICE_PASSWORD);
    EXPECT_EQ(sent[0].address, 1202u);
    EXPECT_EQ(sent[0].connectionId, 1u);
    EXPECT_EQ(sent[0].string, "se");  // an argument ends at the next comma
    EXPECT_EQ(recorder->count(EVT_USE_DEVICE), 0u);
    // The hub accepted the password and bound the device.
    post(hub->deviceIn(1202, 1, 2, true));
    ASSERT_TRUE(pumpUntil([&] { return isReady(pending); }));
    EXPECT_EQ(pending.get().reply, "OK");
}

TEST_F(UseCommandsTest, DisconnectAllGroupsReleasesTheGroupsThisClientHolds) {
    EXPECT_EQ(reply("DISCONNECT ALL GROUPS"), "OK");
    ASSERT_TRUE(recorder->waitFor(EVT_PERFORM_STOP_USING_GROUP));
    const auto released = recorder->payloads<QualifiedGroupPayload>(EVT_PERFORM_STOP_USING_GROUP);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].group, 1u);
    EXPECT_EQ(released[0].connectionId, 1u);
}

TEST_F(UseCommandsTest, AWaitOnAHubWhoseConnectionEndsFailsAtOnce) {
    hub->answerDevice(1299, 1, HubSide::Answer::Silent);
    hub->answerGroup(3, 1, HubSide::Answer::Silent);
    hub->answerDevice(1201, 1, HubSide::Answer::Silent);
    const auto ended = [](uint16_t connectionId) {
        ConnectionEvent record;
        record.connectionId = connectionId;
        record.state = 5;
        return record;
    };
    struct Waiter {
        const char* request;
        const char* reply;
    };
    // The end of the other hub's connection leaves this hub's waiters waiting.
    std::future<ClientResult> other = sendLater("DISCONNECT DEVICE,VX02-Hub.1201");
    ASSERT_TRUE(pumpUntil([&] { return server->waiterCount() == 1; }));
    post(ended(2));
    EXPECT_FALSE(isReady(other));
    post(hub->deviceIn(1201, 1, 1, false));
    ASSERT_TRUE(pumpUntil([&] { return isReady(other); }));
    EXPECT_EQ(other.get().reply, "OK");

    // The end of this hub's connection ends every wait on its items.
    const Waiter waiters[] = {{"CONNECT DEVICE,VX02-Hub.1299", "FAILED"},
                              {"CONNECT GROUP,VX02-Hub.3", "FAILED"}};
    std::vector<std::future<ClientResult>> pending;
    for (const Waiter& w : waiters)
        pending.push_back(sendLater(w.request));
    ASSERT_TRUE(pumpUntil([&] { return server->waiterCount() == 2; }));
    const auto start = Clock::now();
    post(ended(1));
    ASSERT_TRUE(pumpUntil([&] { return isReady(pending[0]) && isReady(pending[1]); }));
    // No record can come for them any more: no need to sit out the deadline.
    EXPECT_LT(Clock::now() - start, IPCServer::ACK_TIMEOUT / 2);
    for (size_t i = 0; i < pending.size(); ++i) {
        SCOPED_TRACE(waiters[i].request);
        const ClientResult r = pending[i].get();
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.reply, waiters[i].reply);
    }
    EXPECT_EQ(server->waiterCount(), 0u);
}

TEST_F(UseCommandsTest, StoppingTheServerEndsAWaitAtOnce) {
    hub->answerDevice(1299, 1, HubSide::Answer::Silent);
    std::future<ClientResult> pending = sendLater("CONNECT DEVICE,VX02-Hub.1299");
    ASSERT_TRUE(pumpUntil([&] { return server->waiterCount() == 1; }));
    const auto start = Clock::now();
    server->stop();
    // The channel's threads were joined without sitting out the deadline.
    EXPECT_LT(Clock::now() - start, IPCServer::ACK_TIMEOUT / 2);
    const ClientResult r = pending.get();
    // The reply may be cut off by the stop; when it arrives it says why.
    if (r.ok) {
        EXPECT_EQ(r.reply, IPCServer::STOPPING_REPLY);
    }
}

}  // namespace
