// Requests and replies through the real server and client, on both
// transports: round trips, long replies, the size limits, FIFO clients one
// after another and at once, the socket client cap.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "tests/control/ChannelFixture.h"
#include "tests/control/RawPeers.h"
#include "tests/support/BusHarness.h"
#include "tests/support/TempHome.h"

using namespace control_testing;
using namespace testing_support;

namespace {

// The transports that every round-trip test below must pass on.
constexpr Transport kBoth[] = {Transport::Fifo, Transport::Socket};

// Stop must remove the request FIFO, the reply FIFO, the socket folder and the socket, leaving the
// temporary folder empty.
TEST_F(ChannelTest, VersionRoundTripOnBothTransportsLeavesNothingBehind) {
    ASSERT_TRUE(startServer());
    // The daemon usually runs as root: everything is owner-only.
    EXPECT_EQ(fileMode(requestPath()), 0600);
    EXPECT_EQ(fileMode(responsePath()), 0600);
    EXPECT_EQ(fileMode(socketDir()), 0700);
    EXPECT_EQ(fileMode(socketPath()), 0600);
    for (Transport t : kBoth) {
        SCOPED_TRACE(transportName(t));
        const ClientResult r = ask(t, "VERSION");
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.reply, "3.1.20.1");
    }
    server->stop();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// At a limit of 1 MiB: the program's own, 16 MiB, would only make the test
// slow (each reply is built, copied and converted several times).
TEST_F(ChannelTest, LongRepliesArriveWholeUpToTheLimit) {
    // 16 hubs × 256 devices × 4096 bytes is 16 MiB, which the real limit must allow.
    static_assert(MAX_IPC_REPLY >= size_t(16) * 256 * 4096, "16 hubs of 256 devices");
    setIpcReplyLimit(1048576);
    // The destructor puts the real limit back even when an ASSERT leaves the test early, so later
    // tests are not run at 1 MiB.
    struct Restore {
        ~Restore() { setIpcReplyLimit(MAX_IPC_REPLY); }
    } restore;
    ASSERT_TRUE(startServer());
    // Far beyond a pipe's buffer, so the reply is written and read in pieces.
    const wxString accented(wxString::FromUTF8("\xC3\xA9"), 300000);
    server->addCommand("ACCENTS", [&](const IPCServer::Request&) { return accented; });
    // 'x' is one byte, so EXACT sits exactly at the limit and is accepted, while OVER is one byte
    // past it and is refused.
    server->addCommand("EXACT", [](const IPCServer::Request&) { return wxString('x', 1048576); });
    server->addCommand("OVER", [](const IPCServer::Request&) { return wxString('x', 1048577); });
    for (Transport t : kBoth) {
        SCOPED_TRACE(transportName(t));
        ClientResult r = ask(t, "ACCENTS");
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.reply, accented);

        r = ask(t, "EXACT");
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.reply.length(), 1048576u);

        r = ask(t, "OVER");
        // An over-limit reply is reported as a failure with an empty reply, never as a truncated
        // one.
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.reply.empty());
        EXPECT_EQ(r.error, "IPC reply exceeds the limit of 1048576 bytes");
        EXPECT_EQ(r.error, replyTooLongError());
        // The instance answered: it is running.
        EXPECT_FALSE(isNotRunningError(r.error));

        // The server is not wedged by a client that gave up mid-reply.
        r = ask(t, "VERSION");
        EXPECT_EQ(r.reply, "3.1.20.1") << r.error;
    }
}

// The limit counts the body before the appended terminator: "VERSION," padded with 'a' to 1048576
// bytes is answered. One byte more still connects but gets no bytes back.
TEST_F(ChannelTest, SocketRequestsAreLimitedToOneMebibyte) {
    ASSERT_TRUE(startServer());
    struct Case {
        size_t size;
        const char* reply;
    };
    // VERSION ignores its argument, which pads the request to the size.
    for (const Case& c : {Case{1048576, "3.1.20.1"}, Case{1048577, ""}}) {
        SCOPED_TRACE(c.size);
        std::string request = "VERSION,";
        request.resize(c.size, 'a');
        request.push_back('\x04');
        const std::string path = socketPath();
        const RawReply r =
            whilePumping<RawReply>([&] { return rawSocketExchange(path, request); }, server.get());
        EXPECT_TRUE(r.connected);
        EXPECT_EQ(r.bytes, c.reply);
    }
    // Bytes that are not UTF-8 make an empty request.
    const std::string path = socketPath();
    const RawReply r = whilePumping<RawReply>(
        [&] { return rawSocketExchange(path, "\xFF\xFE\x04"); }, server.get());
    // Invalid UTF-8 decodes to an empty request, which matches no command.
    EXPECT_EQ(r.bytes, "ERROR: Unknown IPC request");
}

TEST_F(ChannelTest, FifoRequestsOneAfterAnotherAreAllAnswered) {
    ASSERT_TRUE(startServer());
    // ECHO returns its first argument, so "ECHO,7" is answered "7".
    server->addCommand("ECHO", [](const IPCServer::Request& r) { return r.args[0]; });
    const std::vector<wxString> replies = whilePumping<std::vector<wxString>>(
        [] {
            std::vector<wxString> out;
            for (int i = 0; i < 30; ++i) {
                const ClientResult r = send(Transport::Fifo, wxString::Format("ECHO,%d", i));
                // On failure the error is kept in place of the reply, so a mismatch shows why it
                // failed.
                out.push_back(r.ok ? r.reply : r.error);
            }
            return out;
        },
        server.get());
    ASSERT_EQ(replies.size(), 30u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(replies[i], wxString::Format("%d", i));
}

// Four threads each send ten requests through the one pair of FIFOs. Every reply must carry its
// own client's tag, so a reply delivered to the wrong client counts as a mismatch, as does any
// failure.
TEST_F(ChannelTest, ConcurrentFifoClientsEachGetTheirOwnReply) {
    ASSERT_TRUE(startServer());
    server->addCommand("ECHO", [](const IPCServer::Request& r) { return r.args[0]; });
    constexpr int kClients = 4;
    constexpr int kRequests = 10;
    const int wrong = whilePumping<int>(
        [] {
            std::atomic<int> mismatches{0};
            std::vector<std::thread> clients;
            for (int c = 0; c < kClients; ++c) {
                clients.emplace_back([c, &mismatches] {
                    for (int i = 0; i < kRequests; ++i) {
                        const wxString mine = wxString::Format("client%d-%d", c, i);
                        const ClientResult r = send(Transport::Fifo, "ECHO," + mine);
                        if (!r.ok || r.reply != mine)
                            ++mismatches;
                    }
                });
            }
            for (std::thread& t : clients)
                t.join();
            return mismatches.load();
        },
        server.get());
    EXPECT_EQ(wrong, 0);
}

TEST_F(ChannelTest, ScriptsMayWriteTheFifoWithOrWithoutALineFeed) {
    ASSERT_TRUE(startServer());
    for (const char* request : {"VERSION\n", "VERSION"}) {
        SCOPED_TRACE(request);
        const std::string req = requestPath();
        const std::string resp = responsePath();
        const std::string reply = whilePumping<std::string>(
            [&] { return scriptFifoExchange(req, resp, request); }, server.get());
        // The raw FIFO reply ends with a byte that ask's results do not contain.
        EXPECT_EQ(reply, std::string("3.1.20.1\x01"));
    }
}

TEST_F(ChannelTest, SocketClientsBeyondTheCapWaitForAFreeSlot) {
    ASSERT_TRUE(startServer());
    std::vector<UniqueFd> silent;
    // These connections never send, so each holds one of the MAX_SOCKET_CLIENTS slots until it is
    // closed.
    for (int i = 0; i < PosixIPCServer::MAX_SOCKET_CLIENTS; ++i) {
        silent.push_back(connectRawSocket(socketPath()));
        ASSERT_TRUE(silent.back().valid());
    }
    ASSERT_TRUE(pumpUntil(
        [&] { return server->activeSocketClients() == PosixIPCServer::MAX_SOCKET_CLIENTS; }));

    std::atomic<bool> done{false};
    ClientResult late;
    std::thread worker([&] {
        late = send(Transport::Socket, "VERSION");
        done = true;
    });
    // After 300 ms of pumping the extra client must still be waiting, not refused or served.
    pumpFor(300ms);
    EXPECT_FALSE(done) << "a 17th client was served while 16 were connected";
    // Destroying the UniqueFd closes that socket and frees a slot, which the waiting client then
    // takes.
    silent.pop_back();  // one silent client leaves
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(late.reply, "3.1.20.1") << late.error;
}

}  // namespace
