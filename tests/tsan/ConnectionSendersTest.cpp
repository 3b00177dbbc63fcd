// Device threads sending on one hub connection from their own threads while
// its writer sends the keep-alive pings and other queued messages, its
// reader hands the hub's answers to the driver, and the connection then
// closes with sends still under way. Run under ThreadSanitizer (make tsan)
// as well as in the ordinary suite.

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "tests/hub/ConnectionFixture.h"
#include "tests/hub/HubTestSupport.h"

using namespace hub_test;

namespace {

constexpr uint64_t SENDERS = 4;
constexpr uint64_t MESSAGES = 250;

// Sender s's message i: its tag tells both; sizes from a few bytes to more
// than a TLS record.
ProtocolMsgPtr message(uint64_t sender, uint64_t i) {
    ProtocolMsgPtr msg = makeMsg(MSG_BULK_INT_ACK, static_cast<uint32_t>(64 + (i * 7919) % 40000),
                                 i % 2 == 0, static_cast<uint32_t>(i + 1));
    setMsgTag(msg.get(), sender * 100000 + i);
    return msg;
}

// Sender 0 queues for the writer, as the connection's own messages go; the
// others send as devices do.
void sendAll(Connection& connection, uint64_t sender) {
    for (uint64_t i = 0; i < MESSAGES; ++i) {
        if (sender == 0)
            connection.queueMsg(message(sender, i));
        else
            connection.sendOrQueueMsg(message(sender, i));
    }
}

class ConnectionSenders : public ConnectionFixture {};

TEST_F(ConnectionSenders, DeviceThreadsSendWhileTheLinkWorksAndCloses) {
    app.configWriteInt("/Transport/KeepAlivePeriod", 1, false);
    simhub::SimHubOptions options = hubOptions();
    // The hub sends each one back: a reply for the driver.
    options.echoTypes.insert(MSG_BULK_INT_ACK);
    auto hub = startHub(options);
    Connection& connection = connectTo(*hub, 1);
    ASSERT_TRUE(waitForState(1, 1));

    std::vector<std::thread> senders;
    for (uint64_t s = 0; s < SENDERS; ++s)
        senders.emplace_back([&connection, s] { sendAll(connection, s); });
    for (auto& thread : senders)
        thread.join();
    ASSERT_TRUE(driver.waitFor(SENDERS * MESSAGES));
    // Each sender's messages went out, and came back, in its order.
    std::map<uint64_t, uint64_t> next;
    for (const auto& handed : driver.handed()) {
        const uint64_t tag = msgTag(reinterpret_cast<const ProtocolMsg*>(handed.bytes.data()));
        EXPECT_EQ(tag % 100000, next[tag / 100000]++) << tag;
    }

    // Closed while every sender is still at it.
    senders.clear();
    for (uint64_t s = 0; s < SENDERS; ++s)
        senders.emplace_back([&connection, s] { sendAll(connection, s); });
    EXPECT_TRUE(closeAndWait(1));
    for (auto& thread : senders)
        thread.join();
}

}  // namespace
