// The client against no server and against a hand-driven FIFO server that
// writes its reply in pieces, breaks off, stays silent, or writes replies of
// earlier exchanges before this client's own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "control/UniqueFd.h"
#include "tests/control/ChannelFixture.h"

using namespace control_testing;
using namespace std::chrono_literals;

namespace {

TEST_F(ChannelTest, ClientFailsClearlyWithoutAServer) {
    ClientResult r = send(Transport::Fifo, "IS SERVICE");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Varnexa Manager is not running.");

    // FIFOs left behind by an instance that has ended: nobody reads them.
    ASSERT_EQ(mkfifo(requestPath().c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(responsePath().c_str(), 0600), 0);
    r = send(Transport::Fifo, "IS SERVICE");
    EXPECT_EQ(r.error, "No response from IPC server");

    r = send(Transport::Socket, "IS SERVICE");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.StartsWith("IPC client AF_UNIX connect error ")) << r.error;

    // sendIPCRequest follows the process-wide switch.
    setIPCUseSocket(true);
    r = ClientResult(sendIPCRequest("IS SERVICE"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.StartsWith("IPC client AF_UNIX")) << r.error;
    setIPCUseSocket(false);
    r = ClientResult(sendIPCRequest("IS SERVICE"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "No response from IPC server");
    EXPECT_TRUE(r.reply.empty());
}

// Stands in for "{tag}" the tag the client put in front of its request.
std::string withTag(std::string piece, const std::string& tag) {
    const size_t at = piece.find("{tag}");
    if (at != std::string::npos)
        piece.replace(at, 5, tag);
    return piece;
}

TEST_F(ChannelTest, ClientReadsWhatAFifoServerWritesUntilTheEndByte) {
    struct Case {
        const char* name;
        // Written with a pause between them; an empty piece closes the reply
        // FIFO and opens it again (the end of one reply, the start of the next).
        std::vector<std::string> pieces;
        bool ok;
        const char* text;  // the reply, or the error
    };
    const Case cases[] = {
        {"reply in pieces",
         {"\002{tag}:25\002first piece, ", "second ", "piece\001"},
         true,
         "first piece, second piece"},
        {"a 0x01 inside the reply is the reply's", {"\002{tag}:3\002a\001b\001"}, true, "a\001b"},
        {"server breaks off",
         {"\002{tag}:10\002half a rep"},
         false,
         "Error, IPC pipe was broken before finishing read"},
        {"server never replies", {}, false, "IPC client timeout waiting for server..."},
        // Replies left over from earlier exchanges are not this client's.
        {"a script's plain reply first", {"3.1.20.1\001", "\002{tag}:2\002OK\001"}, true, "OK"},
        {"a killed client's reply first",
         {"\0020123456789abcdef:6\002FAILED\001", "\002{tag}:4\002LIST\001"},
         true,
         "LIST"},
        {"an earlier reply that ends before this one starts",
         {"\0020123456789abcdef:6\002FAILED\001", "", "\002{tag}:4\002LIST\001"},
         true,
         "LIST"},
    };
    ASSERT_EQ(mkfifo(requestPath().c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(responsePath().c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line;
        // Opened here, before the client runs: a client that finds no reader fails at once.
        UniqueFd in(open(requestPath().c_str(), O_RDWR | O_CLOEXEC));
        std::thread fakeServer([&] {
            char byte;
            while (read(in.get(), &byte, 1) == 1 && byte != '\n')
                line.push_back(byte);
            const size_t end = line.find('\x02', 1);
            const std::string tag = line.size() > 1 && line[0] == '\x02' && end != std::string::npos
                                        ? line.substr(1, end - 1)
                                        : std::string();
            if (c.pieces.empty())
                return;
            UniqueFd out(open(responsePath().c_str(), O_WRONLY | O_CLOEXEC));
            for (const std::string& piece : c.pieces) {
                if (&piece != &c.pieces.front())
                    std::this_thread::sleep_for(50ms);
                if (piece.empty()) {
                    out.reset();
                    if (&piece == &c.pieces.back())
                        break;
                    out.reset(open(responsePath().c_str(), O_WRONLY | O_CLOEXEC));
                    continue;
                }
                const std::string bytes = withTag(piece, tag);
                EXPECT_EQ(write(out.get(), bytes.data(), bytes.size()),
                          static_cast<ssize_t>(bytes.size()));
            }
        });
        const ClientResult r = send(Transport::Fifo, "LIST");
        fakeServer.join();
        // The request line: a tag of the client's own, then the request.
        ASSERT_GE(line.size(), 3u);
        EXPECT_EQ(line[0], '\x02');
        EXPECT_EQ(line.substr(line.find('\x02', 1) + 1), "LIST");
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(c.ok ? r.reply : r.error, wxString::FromUTF8(c.text));
    }
}

}  // namespace

namespace {

// A socket server that takes the request and never answers: the caller's
// stop descriptor ends the wait, so a thread in the call can be joined.
TEST_F(ChannelTest, ASocketRequestThatGetsNoReplyEndsWithItsCallersStop) {
    ASSERT_EQ(mkdir(socketDir().c_str(), 0700), 0);
    UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath().c_str());
    ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.get(), 1), 0);
    UniqueFd stop(eventfd(0, EFD_CLOEXEC));

    ClientResult r;
    r.ok = true;
    std::thread caller([&] { r = ClientResult(sendSocketRequest("GET FULL STATE", stop.get())); });
    UniqueFd peer(accept(listener.get(), nullptr, nullptr));
    ASSERT_TRUE(peer.valid());
    // The whole request came; the server keeps the connection and is silent.
    std::string received;
    char c = 0;
    while (received.find('\x04') == std::string::npos && read(peer.get(), &c, 1) == 1)
        received.push_back(c);
    EXPECT_EQ(received, std::string("GET FULL STATE\x04"));
    const auto stopped = std::chrono::steady_clock::now();
    const uint64_t one = 1;
    ASSERT_EQ(write(stop.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
    caller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, CANCELLED_ERROR);
    EXPECT_TRUE(r.reply.empty());
}

}  // namespace
