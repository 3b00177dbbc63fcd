// Peers that are separate programs: OpenSSL's own test server, which shares
// no code with the transport, and the standalone simulated hub that manual
// runs and end-to-end tests use.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "hub/GrowableBuffer.h"
#include "hub/TransportHeader.h"
#include "tests/hub/ChildProcess.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/hub/TlsFixture.h"

using namespace hub_test;
using namespace std::chrono_literals;
using testing_support::fileExists;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Connects to a Unix socket once its server listens (it needs a moment to start).
int connectUnix(const std::string& path) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address;
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

using RealPeer = TlsFixture;

TEST_F(RealPeer, TlsWithOpensslServer) {
    const simhub::SimCertificate server = simhub::makeSimCertificate(2048, "sserver");
    writeFile(dir.file("server-cert.pem"), server.certificatePem);
    writeFile(dir.file("server-key.pem"), server.keyPem);
    // s_server gives up on a socket path of 32 characters or more.
    const std::string socketPath = dir.file("s.sock");
    ChildProcess sServer({"openssl", "s_server", "-quiet", "-naccept", "1", "-unix", socketPath,
                          "-cert", dir.file("server-cert.pem"), "-key",
                          dir.file("server-key.pem")});
    ASSERT_TRUE(sServer.running());
    const int fd = connectUnix(socketPath);
    ASSERT_GE(fd, 0);

    TestTransport t(fd, &app, "sserver", 1, true);
    t.setConnection(&owner);
    ASSERT_EQ(t.upgradeToSecure().error(), "");
    EXPECT_EQ(t.getSslPeerInfoString(), "SSL Subject:/CN=sserver ,Issuer:/CN=sserver");
    EXPECT_EQ(t.checkPeerCert("sserver").error(), "");
    EXPECT_EQ(readFile(pinFile("sserver")), server.certificatePem);

    // Client to server: the frame arrives exactly as framed (small: not compressed).
    ProtocolMsgPtr up = makeMsg(MSG_DEVICE_BIND, 100, false, 5);
    const std::string upText = msgText(up.get());
    GrowableBuffer frame;
    ASSERT_TRUE(t.sendMsg(std::move(up), frame));
    const std::string received = sServer.read(TransportHeader::SIZE + 100);
    ASSERT_EQ(received.size(), TransportHeader::SIZE + 100);
    EXPECT_EQ(received.substr(0, 8), std::string("\0\0\0\0\x64\0\0\0", 8));
    EXPECT_TRUE(received.substr(8) == upText);

    // Server to client: a frame written to the server's input is read as a message.
    ProtocolMsgPtr down = makeMsg(MSG_DEVICE_INFO, 300, false, 6);
    const std::string downText = msgText(down.get());
    writeAllTo(sServer.input(), std::string("\0\0\0\0\x2c\x01\0\0", 8) + downText);
    ProtocolMsgPtr got = readMsgWithin(t);
    ASSERT_TRUE(got);
    EXPECT_TRUE(msgText(got.get()) == downText);
    t.close();
    t.releaseResources();
}

TEST_F(RealPeer, StandaloneSimulatedHubServesALogin) {
    ASSERT_TRUE(fileExists(SimHubProcess::program())) << SimHubProcess::program();
    SimHubProcess simhub(
        {"--plain", "--serial", "SIM-TOOL", "--name", "Tool Hub", "--password", "pw"});
    ASSERT_NE(simhub.port(), 0) << simhub.banner();

    TestTransport t(-1, &app, "127.0.0.1", simhub.port(), false);
    t.setConnection(&owner);
    ASSERT_EQ(t.connect().error(), "");
    ProtocolMsgPtr reply = login(t);
    ASSERT_TRUE(reply);
    EXPECT_EQ(serialOf(reply.get()), "SIM-TOOL");
    // Its devices ask for the password first.
    ProtocolMsgPtr bind(newProtocolMsg(MSG_DEVICE_BIND, 0));
    setMsgAddress(bind.get(), 1);
    GrowableBuffer frame;
    ASSERT_TRUE(t.sendMsg(std::move(bind), frame));
    ProtocolMsgPtr ack = readMsgWithin(t);
    ASSERT_TRUE(ack);
    EXPECT_EQ(msgType(ack.get()), MSG_DEVICE_BIND_ACK);
    EXPECT_EQ(msgI32(ack.get(), 33), -7);
    t.close();
    t.releaseResources();

    const int status = simhub.stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
