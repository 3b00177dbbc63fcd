// How a connection ends: a close request in each state, a hub that falls
// silent, a writer that fails while the hub keeps talking, a teardown
// whatever room its other threads hold; and the hub's time request answered
// on the way.

#include <gtest/gtest.h>
#include <netdb.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

#include "core/Bus.h"
#include "core/BusQueue.h"
#include "core/ThreadBudget.h"
#include "hub/LittleEndian.h"
#include "tests/hub/ConnectionFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/simhub/SimHubMessages.h"

using namespace hub_test;
using namespace simhub;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

using ConnectionLifetime = ConnectionFixture;

// Only the close request can end a connection this fast: every time-out that
// could end it otherwise is set far beyond it.
constexpr auto CLOSE_BOUND = 10s;

TEST_F(ConnectionLifetime, CloseRequestEndsTheConnectionInEveryState) {
    app.configWriteInt("/Transport/HandshakeTimeoutMs", 120000, false);
    app.configWriteInt("/Transport/KeepAlivePeriod", 600, false);
    app.configWriteInt("/Transport/KeepAliveTimeout", 1200, false);
    struct Case {
        const char* what;
        SimHubFault fault;
        // Brings the connection into the state to close it in.
        std::function<void(uint16_t id, SimulatedHub& hub)> reach;
        // Runs after the close request was taken.
        std::function<void()> afterClose;
    };
    const Case cases[] = {
        {"waiting (2), before its connect thread got going", SimHubFault::None,
         [&](uint16_t id, SimulatedHub& hub) {
             hiddenHubs->holdNameQueries();
             connectTo(hub, id);
             ASSERT_TRUE(hiddenHubs->waitForHeldQuery());
             EXPECT_TRUE(states(id).empty());
         },
         [&] { hiddenHubs->release(); }},
        {"connecting (3), in a TLS handshake the hub never answers", SimHubFault::StallHandshake,
         [&](uint16_t id, SimulatedHub& hub) {
             connectTo(hub, id);
             ASSERT_TRUE(waitForState(id, 3));
             ASSERT_TRUE(hub.waitForAccepted(1));
         },
         nullptr},
        {"connected (4), the login unanswered", SimHubFault::NeverAnswerLogin,
         [&](uint16_t id, SimulatedHub& hub) {
             connectTo(hub, id);
             ASSERT_TRUE(waitForState(id, 4));
             ASSERT_TRUE(hub.waitForReceived(MSG_LOGIN, 1));
         },
         nullptr},
        {"logged in (1)", SimHubFault::None,
         [&](uint16_t id, SimulatedHub& hub) {
             connectTo(hub, id);
             ASSERT_TRUE(waitForState(id, 1));
         },
         nullptr},
    };
    uint16_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimHubOptions options = hubOptions();
        options.fault = c.fault;
        auto hub = startHub(options);
        ++id;
        c.reach(id, *hub);
        const auto start = std::chrono::steady_clock::now();
        postMessageInt(EVT_CLOSE_CONNECTION, id);
        ASSERT_TRUE(recorder.waitFor(EVT_CLOSE_CONNECTION, id));
        if (c.afterClose)
            c.afterClose();
        ASSERT_TRUE(waitForState(id, 5, CLOSE_BOUND));
        EXPECT_LT(std::chrono::steady_clock::now() - start, CLOSE_BOUND);
        EXPECT_EQ(states(id).back(), 5);
    }
}

// A connection's share of the thread budget holds room for each kind of its
// threads apart: room held beyond what its running threads take (a thread
// that never gave its room back, a count short of the threads) leaves the
// teardown its own, which never runs, joins and all, on the main thread.
TEST_F(ConnectionLifetime, TheTeardownGetsAThreadWhateverRoomTheOtherThreadsHold) {
    const auto budget = std::make_shared<ThreadBudget>(Connection::kThreads);
    std::shared_ptr<ThreadBudget> share = budget->share(Connection::kThreads, 0);
    ASSERT_TRUE(share);
    auto hub = startHub(hubOptions());
    LogCapture log;
    connectTo(*hub, 1, share);
    ASSERT_TRUE(waitForState(1, 1));
    // Whatever room of the share the running threads leave is held elsewhere.
    while (share->take()) {
    }
    postMessageInt(EVT_CLOSE_CONNECTION, 1);
    ASSERT_TRUE(waitForState(1, 5, CLOSE_BOUND));
    EXPECT_FALSE(log.contains("Cannot start the teardown thread")) << log.text();
}

TEST_F(ConnectionLifetime, FailedConnectIsLoggedAsTextAndEndsWithTheErrorMark) {
    struct Case {
        const char* what;
        std::string host;
        uint32_t port;
        bool failLookup;
        bool hidden;
        int32_t clientError;
        std::string logged;
    };
    const uint32_t refused = closedPort();
    // Format directives in a host name are text like any other.
    const Case cases[] = {
        {"name not found", "%n%s%n", 18574, true, false, 0, "getaddrinfo failed for %n%s%n:18574"},
        {"hidden by name", "%n%n", 18574, false, true, 4, "Hub %n%n:18574 is hidden"},
        {"connection refused", "127.0.0.1", refused, false, false, 0,
         "Could not connect to 127.0.0.1:" + std::to_string(refused)},
    };
    uint16_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        auto transport =
            std::make_unique<TestTransport>(-1, &app, wxString::FromUTF8(c.host), c.port, true);
        if (c.failLookup)
            transport->failLookup(EAI_NONAME);
        if (c.hidden)
            hiddenHubs->hideByName(c.host, c.port);
        adopt(std::move(transport), ++id);
        ASSERT_TRUE(waitForState(id, 5));
        EXPECT_EQ(states(id), (std::vector<int>{3, 5}));
        EXPECT_TRUE(lastEvent(id).error);
        EXPECT_EQ(lastEvent(id).clientError, c.clientError);
        EXPECT_TRUE(log.contains(wxLOG_Message, wxString::FromUTF8(c.logged))) << log.text();
    }
}

TEST_F(ConnectionLifetime, SilentHubIsClosedAfterTheKeepAliveTimeOut) {
    app.configWriteInt("/Transport/KeepAliveTimeout", 2, false);
    // The silent hub leaves the login unanswered too; by default that limit
    // equals the keep-alive one and the two would race.
    app.configWriteInt("/Transport/LoginTimeout", 60, false);
    SimHubOptions options = hubOptions();
    options.fault = SimHubFault::GoSilent;
    auto hub = startHub(options);
    LogCapture log;
    connectTo(*hub, 1);
    ASSERT_TRUE(waitForState(1, 5));
    EXPECT_EQ(states(1), (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(
        log.contains(wxLOG_Warning, "Server keepalive timeout, shutting down connection 1..."))
        << log.text();
    // It kept pinging meanwhile (the hub's process may log the second ping
    // a moment after the client has given up).
    EXPECT_TRUE(hub->waitForReceived(MSG_PING, 2)) << hub->receivedCount(MSG_PING);
}

// While the client itself is slow (the main thread handles nothing, so the
// reader waits for room on the bus), its hub is not silent: it is not
// dropped for a keep-alive time-out it never caused.
TEST_F(ConnectionLifetime, AHubIsNotSilentWhileTheClientHoldsItsReaderBack) {
    SimHubOptions options = hubOptions();
    for (uint32_t address = 1; address <= 8; ++address) {
        SimDevice device;
        device.address = address;
        options.devices.push_back(device);
    }
    auto hub = startHub(options);
    LogCapture log;
    connectTo(*hub, 1);
    ASSERT_TRUE(waitForState(1, 1));
    testing_support::pumpPending();
    hub->flood(60s);
    ASSERT_TRUE(testing_support::waitUntil([] { return busQueue().waiting() > 0; }));
    // Twice the keep-alive limit (3 s) with the reader held.
    EXPECT_FALSE(testing_support::waitUntil(
        [&] { return log.contains(wxLOG_Warning, "Server keepalive timeout"); }, 6s))
        << log.text();
    connections.clear();
    EXPECT_TRUE(hub->waitForFloodEnd());
    testing_support::pumpPending();
}

TEST_F(ConnectionLifetime, TimeRequestIsAnsweredWithTheTime) {
    SimHubOptions options = hubOptions();
    options.sendTimeRequestAfterLogin = true;
    auto hub = startHub(options);
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    connectTo(*hub, 1);
    ASSERT_TRUE(hub->waitForReceived(MSG_TIME_REPLY, 1));
    const auto after = static_cast<uint32_t>(std::time(nullptr));
    const std::string reply = hub->received(MSG_TIME_REPLY)[0];
    ASSERT_EQ(reply.size(), 37u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(reply.data());
    EXPECT_EQ(readLE32(bytes + 29), 4u);
    EXPECT_GE(readLE32(bytes + 33), before);
    EXPECT_LE(readLE32(bytes + 33), after);
}

TEST_F(ConnectionLifetime, FailedWriterEndsTheConnectionWhileTheHubKeepsTalking) {
    app.configWriteInt("/Transport/KeepAliveTimeout", 600, false);
    // The writer's own send, and a device's send from its own thread (the
    // link is idle, so it is not queued): either failure ends the link.
    const std::vector<std::pair<uint16_t, void (Connection::*)(ProtocolMsgPtr)>> senders = {
        {1, &Connection::queueMsg}, {2, &Connection::sendOrQueueMsg}};
    for (const auto& sender : senders) {
        // Named, not bound: clang's lambdas cannot capture a structured binding.
        const uint16_t id = sender.first;
        const auto sendThrough = sender.second;
        SCOPED_TRACE(id);
        simhub::SimHubOptions options = hubOptions();
        // Another hub each time: the ended connection still names the first.
        options.serial = "SIM-LIFE-" + std::to_string(id);
        auto hub = startHub(options);
        Connection& connection = connectTo(*hub, id);
        ASSERT_TRUE(waitForState(id, 1));

        LogCapture log;
        // A message the transport refuses to send: its header claims more
        // than the largest message.
        ProtocolMsgPtr tooBig = adoptProtocolMsg(std::calloc(1, PROTOCOL_HEADER_SIZE));
        setMsgType(tooBig.get(), MSG_BULK_INT_REQUEST);
        setMsgU32(tooBig.get(), MSG_OFFSET_PAYLOAD_LENGTH, MAX_MESSAGE_SIZE);
        (connection.*sendThrough)(std::move(tooBig));

        // The hub goes on sending time requests; each answer is queued after
        // the writer has gone.
        ProtocolMsgPtr timeRequest = buildHeaderOnly(MSG_TIME_REQUEST);
        auto lastSent = std::chrono::steady_clock::now();
        ASSERT_TRUE(pumpUntil([&] {
            if (std::chrono::steady_clock::now() - lastSent > 50ms) {
                hub->sendToAll(timeRequest.get());
                lastSent = std::chrono::steady_clock::now();
            }
            const std::vector<int> seen = states(id);
            return seen.back() == 5;
        }));
        EXPECT_TRUE(lastEvent(id).error);
        EXPECT_TRUE(log.contains(wxLOG_Error, "Msg too big")) << log.text();
        // Sent after the end: freed at once, not kept.
        connection.queueMsg(ProtocolMsgPtr(newProtocolMsg(MSG_PING, 0)));
        connection.sendOrQueueMsg(ProtocolMsgPtr(newProtocolMsg(MSG_PING, 0)));
    }
}

}  // namespace
