// The socket side of the transport against real loopback sockets: the bounded
// connect over a list of addresses, the hidden-hub test, and closing from
// another thread while the reader or the writer is blocked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "hub/GrowableBuffer.h"
#include "tests/hub/HubTestSupport.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

using namespace hub_test;
using namespace std::chrono_literals;
using testing_support::FakeApplication;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

bool descriptorOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

class TcpTransport : public ::testing::Test {
protected:
    std::unique_ptr<TestTransport> transport(const wxString& host, uint32_t port) {
        auto t = std::make_unique<TestTransport>(-1, &app, host, port, false);
        t->setConnection(&owner);
        return t;
    }

    TempDir dir;
    FakeApplication app{dir.path()};
    FakeOwner owner;
};

TEST_F(TcpTransport, PortOutsideTheRangeIsRefusedBeforeAnyLookup) {
    for (uint32_t port : {0u, 65536u, 70000u}) {
        auto t = transport("127.0.0.1", port);
        const wxString error = t->connect().error();
        EXPECT_TRUE(error.Contains("the port is not between 1 and 65535")) << error;
        EXPECT_EQ(t->lookups, 0) << port;
        EXPECT_TRUE(t->isClosed());
    }
}

TEST_F(TcpTransport, LookupFailuresNameTheHost) {
    {
        LogCapture log;
        auto t = transport("00:11:22:33:44:55", 18574);
        EXPECT_EQ(t->connect().error(),
                  "Error 'MAC error' getaddrinfo failed for 00:11:22:33:44:55:18574");
        EXPECT_TRUE(log.contains("Looking up server by MAC not yet supported on this platform"));
    }
    {
        // The connection logs the text as data: a '%' in the host stays single.
        auto t = transport("hub%1", 18574);
        t->failLookup(EAI_NONAME);
        const wxString error = t->connect().error();
        EXPECT_TRUE(error.StartsWith("Error '")) << error;
        EXPECT_TRUE(error.EndsWith("' getaddrinfo failed for hub%1:18574")) << error;
    }
}

TEST_F(TcpTransport, ConnectsByNameResolution) {
    Listener listener;
    auto t = transport("127.0.0.1", listener.port());
    EXPECT_EQ(t->connect().error(), "");
    EXPECT_FALSE(t->isClosed());
    EXPECT_EQ(t->getConnectionIpAsString(), "127.0.0.1");
    EXPECT_EQ(owner.hiddenQueries, 1);
}

TEST_F(TcpTransport, ConnectsToTheSecondAddressWhenTheFirstRefuses) {
    Listener listener;
    auto t = transport("hub.example", listener.port());
    t->useAddresses({loopbackAddress(closedPort()), loopbackAddress(listener.port())});
    EXPECT_EQ(t->connect().error(), "");
    const int accepted = listener.accept();
    ASSERT_GE(accepted, 0);
    // The peer address is the one that answered.
    sockaddr_storage peer;
    socklen_t length = sizeof peer;
    ASSERT_EQ(t->getPeerName(reinterpret_cast<sockaddr*>(&peer), &length), 0);
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port), listener.port());
    ::close(accepted);
}

TEST_F(TcpTransport, NoAddressAnsweringLeavesItClosed) {
    auto t = transport("hub.example", 18574);
    t->useAddresses({loopbackAddress(closedPort()), loopbackAddress(closedPort())});
    EXPECT_EQ(t->connect().error(), "Could not connect to hub.example:18574");
    EXPECT_TRUE(t->isClosed());
    EXPECT_EQ(t->ioDescriptor(), -1);
}

TEST_F(TcpTransport, HiddenAddressRefusesTheHubBeforeAnySocketIsOpened) {
    Listener first;
    Listener second;
    // Only the second address is hidden; the first, which would answer, is never tried.
    auto t = transport("hub.example", 18574);
    t->useAddresses({loopbackAddress(first.port()), loopbackAddress(second.port())});
    owner.hide("127.0.0.1", 18574);
    EXPECT_EQ(t->connect().error(), "Hub hub.example:18574 is hidden");
    EXPECT_TRUE(t->isHiddenHub());
    EXPECT_TRUE(t->isClosed());
    EXPECT_FALSE(first.pending());
    EXPECT_FALSE(second.pending());
}

TEST_F(TcpTransport, CloseWakesABlockedReaderAndKeepsTheDescriptorUntilReleased) {
    Listener listener;
    auto t = transport("127.0.0.1", listener.port());
    ASSERT_EQ(t->connect().error(), "");
    const int peer = listener.accept();  // never sends anything
    LogCapture log;
    auto reader = std::async(std::launch::async, [&] { return t->readMsg(); });
    ASSERT_EQ(reader.wait_for(200ms), std::future_status::timeout);  // it really blocks

    t->close();
    ASSERT_EQ(reader.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(reader.get(), nullptr);
    EXPECT_TRUE(t->isClosed());
    // Shut down, not closed: the number cannot go to another connection
    // while a thread might still use it.
    const int fd = t->ioDescriptor();
    EXPECT_TRUE(descriptorOpen(fd));
    t->close();  // a second close changes nothing
    EXPECT_TRUE(descriptorOpen(fd));
    t->releaseResources();
    EXPECT_EQ(t->ioDescriptor(), -1);
    EXPECT_FALSE(descriptorOpen(fd));
    EXPECT_TRUE(log.records().empty()) << log.text();
    ::close(peer);
}

TEST_F(TcpTransport, CloseWakesAWriterBlockedOnAPeerThatStoppedReading) {
    Listener listener;
    auto t = transport("127.0.0.1", listener.port());
    ASSERT_EQ(t->connect().error(), "");
    const int peer = listener.accept();  // never reads
    ProtocolMsgPtr big = makeMsg(MSG_BULK_INT_REQUEST, MAX_MESSAGE_SIZE, false);
    GrowableBuffer frame;
    // However large the socket buffers, a few of these fill them.
    auto writer = std::async(std::launch::async, [&] {
        for (int i = 0; i < 16; ++i) {
            ProtocolMsgPtr copy(copyProtocolMsg(msgBytes(big.get()), MAX_MESSAGE_SIZE));
            if (!t->sendMsg(std::move(copy), frame))
                return false;
        }
        return true;
    });
    ASSERT_EQ(writer.wait_for(200ms), std::future_status::timeout);
    t->close();
    ASSERT_EQ(writer.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(writer.get());
    ::close(peer);
}

}  // namespace
