// TLS against the simulated hub: the handshake and its deadline, the rule for
// the hub's certificate, frames that a hub gets wrong, and the queries that
// other threads make of a TLS link.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "hub/GrowableBuffer.h"
#include "hub/HubCertificatePins.h"
#include "tests/hub/TlsFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/simhub/SimHubMessages.h"

using namespace hub_test;
using namespace simhub;
using namespace std::chrono_literals;
using testing_support::LogCapture;

namespace {

// One day in seconds, the unit for the validity offsets in the certificate cases; e.g. 365 * DAY
// is 31,536,000.
constexpr long DAY = 24 * 3600;

using TlsTransport = TlsFixture;

TEST_F(TlsTransport, LogsInOverTlsAndDescribesThePeer) {
    auto hub = startHub();
    std::unique_ptr<TestTransport> t;
    ASSERT_EQ(connectSecure(*hub, &t), "");
    ProtocolMsgPtr reply = login(*t);
    ASSERT_TRUE(reply);
    EXPECT_EQ(msgType(reply.get()), MSG_LOGIN_REPLY);
    EXPECT_EQ(serialOf(reply.get()), "SIM-0001");
    EXPECT_EQ(t->getSslPeerInfoString(), "SSL Subject:/CN=SimHub ,Issuer:/CN=SimHub");
    EXPECT_EQ(t->getConnectionIpAsString(), "127.0.0.1");
    // The hub was shown the client's certificate.
    EXPECT_EQ(hub->lastClientCertificatePem(), testClientCertificate().certificatePem);
    // After close and releaseResources the peer description is gone, so it is read once while the
    // link is live and once after.
    t->close();
    t->releaseResources();
    EXPECT_EQ(t->getSslPeerInfoString(), "");
}

TEST_F(TlsTransport, HubCertificateMustBeSelfSignedAndCurrent) {
    struct Case {
        const char* what;
        unsigned bits;
        long notBefore;
        long notAfter;
        bool accepted;
        const char* logged;
    };
    const Case cases[] = {
        {"self-signed and current", 2048, -DAY, 365 * DAY, true, nullptr},
        {"expired", 2048, -730 * DAY, -365 * DAY, false, "SSL Server Certificate has expired!"},
        {"not yet valid", 2048, 365 * DAY, 730 * DAY, false,
         "SSL Server Certificate not yet valid!"},
        // A key too small for the default security level.
        {"RSA-1024", 1024, -DAY, 365 * DAY, false, "SSL Server verification (passed in) error"},
    };
    // Each case gets its own certificate and hub; with securityLevel 0 the hub can load even the
    // 1024-bit key, so any refusal in that case comes from the client.
    for (const Case& c : cases) {
        SimCertificate certificate = makeSimCertificate(c.bits, "SimHub", c.notBefore, c.notAfter);
        SimHubOptions options;
        options.certificatePem = certificate.certificatePem;
        options.keyPem = certificate.keyPem;
        options.securityLevel = 0;  // the hub may present anything
        auto hub = startHub(options);
        LogCapture log;
        std::unique_ptr<TestTransport> t;
        const wxString error = connectSecure(*hub, &t);
        if (c.accepted) {
            EXPECT_EQ(error, "") << c.what;
            // Only rejected cases reach the checks below: error text starting with "SSL_connect
            // error ", an error-level record with the expected text, and no peer description.
            continue;
        }
        EXPECT_TRUE(error.StartsWith("SSL_connect error ")) << c.what << ": " << error;
        EXPECT_TRUE(log.contains(wxLOG_Error, c.logged)) << c.what << "\n" << log.text();
        EXPECT_EQ(t->getSslPeerInfoString(), "") << c.what;
    }
}

TEST_F(TlsTransport, StalledHandshakeFailsWithinItsDeadline) {
    SimHubOptions options;
    options.fault = SimHubFault::StallHandshake;
    auto hub = startHub(options);
    // A 300 ms deadline; the failure must come well under 10 s and its text must name the
    // configured 300.
    app.configWriteInt("/Transport/HandshakeTimeoutMs", 300, false);
    auto t = connectTo(*hub);
    const auto start = std::chrono::steady_clock::now();
    const wxString error = t->upgradeToSecure().error();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(error.StartsWith("SSL_connect error 2(")) << error;
    EXPECT_TRUE(error.EndsWith("no handshake within 300 ms")) << error;
}

TEST_F(TlsTransport, CloseFromAnotherThreadEndsAStalledHandshake) {
    SimHubOptions options;
    options.fault = SimHubFault::StallHandshake;
    auto hub = startHub(options);
    // A 60000 ms deadline, so within the 20 s wait below only close() from this thread can end the
    // upgrade; the 200 ms timeout first shows it really blocks.
    app.configWriteInt("/Transport/HandshakeTimeoutMs", 60000, false);
    auto t = connectTo(*hub);
    auto upgrade = std::async(std::launch::async, [&] { return t->upgradeToSecure().error(); });
    ASSERT_EQ(upgrade.wait_for(200ms), std::future_status::timeout);
    t->close();
    ASSERT_EQ(upgrade.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(upgrade.get().StartsWith("SSL_connect error"));
}

TEST_F(TlsTransport, BrokenFramesFromTheHubEndReading) {
    struct Case {
        SimHubFault fault;
        const char* logged;  // null: an orderly end, nothing logged
    };
    // Each fault gets a fresh hub; a null text means the reply ends with no record at all, as for
    // a close in mid-frame.
    const Case cases[] = {
        {SimHubFault::OversizedFrame,
         "Data stream corruption, compressedSize=0, uncompressedSize=9437185"},
        {SimHubFault::ShortFrame, "Bad protocol message length (got 10, expected at least 33)"},
        {SimHubFault::BadLz4, "Message decompression error (1000:40:"},
        {SimHubFault::LengthMismatch, "Bad protocol message length (got 53, expected 43)"},
        {SimHubFault::CloseMidFrame, nullptr},
    };
    for (const Case& c : cases) {
        SimHubOptions options;
        options.fault = c.fault;
        auto hub = startHub(options);
        std::unique_ptr<TestTransport> t;
        ASSERT_EQ(connectSecure(*hub, &t), "");
        // Capture starts after connectSecure, so only records produced while logging in are
        // checked.
        LogCapture log;
        EXPECT_FALSE(login(*t)) << static_cast<int>(c.fault);
        if (c.logged) {
            EXPECT_TRUE(log.contains(wxLOG_Error, c.logged)) << log.text();
        } else {
            EXPECT_TRUE(log.records().empty()) << log.text();
        }
    }
}

TEST_F(TlsTransport, RawMessagesAroundTheRecordSizeRoundTrip) {
    SimHubOptions options;
    options.echoTypes = {MSG_BULK_INT_REQUEST};
    auto hub = startHub(options);
    std::unique_ptr<TestTransport> t;
    ASSERT_EQ(connectSecure(*hub, &t), "");
    // A raw frame's header shares the first record with the message's start;
    // these sizes end that record early, exactly, and one byte past it.
    const uint32_t sizes[] = {33, 16375, 16376, 16377, 16384, 32760, 32761, 65536, 1 << 20};
    // One frame buffer serves every size, so it must work when reused after a smaller or larger
    // message.
    GrowableBuffer frame;
    for (const uint32_t size : sizes) {
        ProtocolMsgPtr msg = makeMsg(MSG_BULK_INT_REQUEST, size, false, size);
        const std::string original = msgText(msg.get());
        bool sent = false;
        // Sending on its own thread lets the echo be read while a large message is still being
        // written; join comes before the checks so sent is final.
        std::thread writer([&] { sent = t->sendMsg(std::move(msg), frame); });
        ProtocolMsgPtr echoed(t->readMsg());
        writer.join();
        ASSERT_TRUE(sent) << size;
        ASSERT_TRUE(echoed) << size;
        EXPECT_TRUE(msgText(echoed.get()) == original) << size;
    }
    t->close();
    t->releaseResources();
}

TEST_F(TlsTransport, PlainLinkHasNoHubCertificate) {
    SimHubOptions options;
    options.tls = false;
    auto hub = startHub(options);
    // With tls off and secure false the login works over plain TCP, yet checkPeerCert reports that
    // no certificate was offered.
    auto t = connectTo(*hub, false);
    ProtocolMsgPtr reply = login(*t);
    ASSERT_TRUE(reply);
    EXPECT_EQ(t->checkPeerCert(serialOf(reply.get())).error(),
              "Server did not provide certificate!");
    EXPECT_EQ(t->getSslPeerInfoString(), "");
}

}  // namespace
