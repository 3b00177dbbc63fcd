// Logging in to the simulated hub: the accepted login with its reports and
// bytes, the reasons a login is refused, and duplicate logins to one hub.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/payloads/ConnectionLatencyStatisticPayload.h"
#include "tests/hub/ConnectionFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/simhub/SimHubMessages.h"

using namespace hub_test;
using namespace simhub;
using namespace testing_support;

namespace {

using ConnectionLogin = ConnectionFixture;

// MSG_LOGIN as the hub must see it, laid out here byte by byte.
std::string expectedLogin(const std::string& clientId, const std::string& hostName) {
    // 193 bytes are a 33-byte header and a 160-byte payload. The payload holds the client id at 33
    // and the host name at 97, each in a 64-byte field, and the version text at 161 in the last 32
    // bytes.
    std::string bytes(193, '\0');
    bytes[0] = 1;     // MSG_LOGIN
    // 160 fits in the low byte, so the other three bytes of the little-endian length stay zero.
    bytes[29] = 160;  // payloadLength, little-endian
    // At most 63 bytes are copied, so the 64th byte of each field stays zero and terminates it. A
    // 70-byte id ends at offset 95 and leaves byte 96 zero.
    std::memcpy(&bytes[33], clientId.data(), std::min<size_t>(clientId.size(), 63));
    std::memcpy(&bytes[97], hostName.data(), std::min<size_t>(hostName.size(), 63));
    // Only the 8 characters are copied; the zeros already in the buffer terminate the text and pad
    // the rest of its field.
    std::memcpy(&bytes[161], "3.1.20.1", 8);
    return bytes;
}

TEST_F(ConnectionLogin, AcceptedLoginIsReportedWithTheHubsIdentity) {
    // An id of more than 63 bytes is cut, so the field stays terminated.
    const std::string longId(70, 'c');
    // This 70-byte id is expected on the wire as 63 'c' bytes, as the check on the login below
    // shows.
    app.configWriteString("/Settings/ClientId", wxString(longId));
    // The local name is read under the hub's serial, so it must match the simulated hub's serial,
    // SIM-0001.
    app.configWriteString("/Hubs/SIM-0001", "Desk hub");
    auto hub = startHub(hubOptions());
    connectTo(*hub, 1);

    ASSERT_TRUE(waitForState(1, 1));
    // Connecting (3), then connected (4), then logged in (1), with no other report in between.
    EXPECT_EQ(states(1), (std::vector<int>{3, 4, 1}));
    const ConnectionEvent e = lastEvent(1);
    EXPECT_EQ(e.serverName, "SimHub");
    EXPECT_EQ(e.serverSerial, "SIM-0001");
    EXPECT_EQ(e.modelName, "Simulated Hub");
    EXPECT_EQ(e.interfaceName, "eth0");
    EXPECT_EQ(e.buildstring, "simhub 1");
    EXPECT_EQ(e.localName, "Desk hub");
    EXPECT_EQ(e.uuid, hub->options().uuid);
    // Compared as one vector so that a mismatch shows all three version numbers at once.
    EXPECT_EQ((std::vector<int>{e.serverMajor, e.serverMinor, e.serverRevision}),
              (std::vector<int>{4, 2, 1}));
    EXPECT_TRUE(e.secure);
    EXPECT_FALSE(e.error);
    EXPECT_EQ(e.host, "127.0.0.1");
    EXPECT_EQ(e.peer, "127.0.0.1");
    EXPECT_EQ(e.port, hub->port());
    EXPECT_GT(e.connectedTime, 0);
    EXPECT_EQ(e.serverError, 0);
    EXPECT_EQ(e.clientError, 0);

    ASSERT_TRUE(hub->waitForReceived(MSG_LOGIN, 1));
    EXPECT_EQ(hub->received(MSG_LOGIN)[0],
              expectedLogin(std::string(63, 'c'), wxGetHostName().utf8_string()));
    // Pings are answered and measured.
    ASSERT_TRUE(recorder.waitFor(EVT_CONNECTION_LATENCY_STATISTIC));
    // Only the first latency report is checked; later pings may add more.
    const auto latency =
        recorder.payloads<ConnectionLatencyStatisticPayload>(EVT_CONNECTION_LATENCY_STATISTIC)[0];
    EXPECT_EQ(latency.connectionId, 1);
    EXPECT_EQ(latency.connectionName, "SimHub");
    EXPECT_GE(latency.latency, 0.0f);

    // Waiting for MSG_LOGIN_COMPLETE before the close makes the count below a check that it was
    // sent exactly once and not again during the close.
    ASSERT_TRUE(hub->waitForReceived(MSG_LOGIN_COMPLETE, 1));
    ASSERT_TRUE(closeAndWait(1));
    EXPECT_EQ(hub->receivedCount(MSG_LOGIN_COMPLETE), 1u);
    EXPECT_EQ(states(1).back(), 5);
}

TEST_F(ConnectionLogin, RefusedLoginsEndWithTheirReason) {
    struct Case {
        const char* what;
        std::function<void(SimHubOptions&)> setUp;
        int32_t clientError;
        int32_t serverError;
        // Where this is null, the case checks no log text.
        const char* logged;  // null: nothing in particular
    };
    // The client certificate differs from the hub's own, so pinning it makes the hub's certificate
    // a mismatch.
    const std::string otherCertificate = testClientCertificate().certificatePem;
    const Case cases[] = {
        {"reply too short", [](SimHubOptions& o) { o.loginReplyPayloadLength = 801; }, 3, 0,
         "This Manager is not compatible with the Hub at 127.0.0.1. Please visit "},
        {"protocol 7", [](SimHubOptions& o) { o.protocolVersion = 7; }, 3, 0,
         "This Manager is not compatible with the Hub at 127.0.0.1"},
        {"hub refuses", [](SimHubOptions& o) { o.serverError = 5; }, 0, 5, nullptr},
        {"certificate differs from the pinned one",
         [&](SimHubOptions&) {
             // The pin file is written into this directory; the pin file must match the serial the
             // hub reports.
             mkdir(dir.file("vnxcerts").c_str(), 0755);
             writeFile(pinFile("SIM-0001"), otherCertificate);
         },
         1, 0,
         "Invalid certificate provided by server SIM-0001. (Cert DOES NOT match previous "
         "connection cert)"},
        {"no TLS", [](SimHubOptions& o) { o.tls = false; }, 1, 0,
         "Invalid certificate provided by server SIM-0001. (Server did not provide "
         "certificate!)"},
    };
    // Each case gets a new id because all cases share one recorder, and reports are told apart by
    // id.
    uint16_t id = 0;
    for (const Case& c : cases) {
        SimHubOptions options = hubOptions();
        c.setUp(options);
        auto hub = startHub(options);
        LogCapture log;
        connectTo(*hub, ++id);
        ASSERT_TRUE(waitForState(id, 5)) << c.what;
        const std::vector<int> seen = states(id);
        // Only the last two states are compared: the refusal (6) and then the end (5). Whatever
        // came before them is not checked.
        EXPECT_EQ(std::vector<int>(seen.end() - 2, seen.end()), (std::vector<int>{6, 5})) << c.what;
        EXPECT_EQ(lastEvent(id).clientError, c.clientError) << c.what;
        EXPECT_EQ(lastEvent(id).serverError, c.serverError) << c.what;
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.what << "\n" << log.text();
        }
        // A refused login is expected to fall silent: no time-out warning.
        EXPECT_FALSE(log.contains("Server keepalive timeout")) << c.what;
        // A refused login never completes, so the hub receives no MSG_LOGIN_COMPLETE.
        EXPECT_EQ(hub->receivedCount(MSG_LOGIN_COMPLETE), 0u) << c.what;
    }
}

TEST_F(ConnectionLogin, HubsLocalNameIsReadUnderAKeyItsSerialCannotLeave) {
    app.configWriteString("/General/X", "another group's value");
    // The value sits under the serial with its dots and slashes escaped. It can only be found this
    // way if the serial is escaped before it is used in the key, and not read as a path up to
    // /General/X.
    app.configWriteString("/Hubs/%2E.%2FGeneral%2FX", "Desk hub");
    SimHubOptions options = hubOptions();
    options.serial = "../General/X";
    auto hub = startHub(options);
    connectTo(*hub, 1);
    // Such a serial never names a pinned certificate: the login is refused,
    // and its report still carries the hub's local name.
    ASSERT_TRUE(waitForState(1, 6));
    EXPECT_EQ(lastEvent(1).serverSerial, "../General/X");
    EXPECT_EQ(lastEvent(1).localName, "Desk hub");
}

TEST_F(ConnectionLogin, SecondLoginToTheSameHubIsRefusedAndTheFirstStays) {
    auto hub = startHub(hubOptions());
    connectTo(*hub, 1);
    ASSERT_TRUE(waitForState(1, 1));
    LogCapture log;
    // The capture starts after the first login, so it holds only what the second connection logs.
    connectTo(*hub, 2);
    ASSERT_TRUE(waitForState(2, 5));
    EXPECT_EQ(lastEvent(2).clientError, 2);
    EXPECT_TRUE(log.contains("Duplicate connection 2 to SIM-0001, closing.")) << log.text();
    EXPECT_EQ(states(1).back(), 1);
}

TEST_F(ConnectionLogin, SimultaneousLoginsToOneHubLeaveExactlyOne) {
    auto hub = startHub(hubOptions());
    constexpr uint16_t COUNT = 5;
    for (uint16_t id = 1; id <= COUNT; ++id)
        connectTo(*hub, id);
    const auto settled = [&] {
        int loggedIn = 0;
        int ended = 0;
        for (uint16_t id = 1; id <= COUNT; ++id) {
            const std::vector<int> seen = states(id);
            // The empty check is needed because a connection may not have reported yet, and back()
            // on an empty vector is undefined.
            loggedIn += !seen.empty() && seen.back() == 1;
            ended += !seen.empty() && seen.back() == 5;
        }
        return loggedIn == 1 && ended == COUNT - 1;
    };
    ASSERT_TRUE(pumpUntil(settled));
    for (uint16_t id = 1; id <= COUNT; ++id) {
        // By now settled() has held, so every id has at least one state and back() is defined.
        if (states(id).back() == 5) {
            EXPECT_EQ(lastEvent(id).clientError, 2) << id;
        }
    }
}

TEST_F(ConnectionLogin, ConnectionRefusedForItsCertificateDoesNotBlockAGoodOne) {
    // The genuine hub's certificate is pinned; an impostor with the same
    // identity presents another one.
    const SimHubOptions genuineOptions = hubOptions();
    mkdir(dir.file("vnxcerts").c_str(), 0755);
    writeFile(pinFile("SIM-0001"), genuineOptions.certificatePem);
    // A copy with only the certificate and key changed, so the impostor reports the same serial
    // SIM-0001 as the genuine hub.
    SimHubOptions impostorOptions = genuineOptions;
    impostorOptions.certificatePem = testClientCertificate().certificatePem;
    impostorOptions.keyPem = testClientCertificate().keyPem;
    auto impostor = startHub(impostorOptions);
    auto genuine = startHub(genuineOptions);

    // The refused connection stays in state 6 until the test closes it.
    app.configWriteInt("/Transport/KeepAlivePeriod", 600, false);
    connectTo(*impostor, 1);
    ASSERT_TRUE(waitForState(1, 6));
    EXPECT_EQ(lastEvent(1).clientError, 1);
    // The shorter period is set before the genuine connection is made; the impostor's connection
    // was made under the longer one.
    app.configWriteInt("/Transport/KeepAlivePeriod", 1, false);

    connectTo(*genuine, 2);
    ASSERT_TRUE(waitForState(2, 1));
    EXPECT_EQ(lastEvent(2).clientError, 0);
    // The refused connection is still open with the same serial, and it did not stop the genuine
    // hub from logging in.
    EXPECT_EQ(states(1).back(), 6);
}

}  // namespace
