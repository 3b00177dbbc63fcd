// The client against no server and against a hand-driven FIFO server that
// writes its reply in pieces, breaks off, or stays silent.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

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
    wxString reply, error;
    setIPCUseSocket(true);
    EXPECT_FALSE(sendIPCRequest("IS SERVICE", reply, error));
    EXPECT_TRUE(error.StartsWith("IPC client AF_UNIX")) << error;
    setIPCUseSocket(false);
    EXPECT_FALSE(sendIPCRequest("IS SERVICE", reply, error));
    EXPECT_EQ(error, "No response from IPC server");
    EXPECT_TRUE(reply.empty());
}

TEST_F(ChannelTest, ClientReadsWhatAFifoServerWritesUntilTheEndByte) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;  // written with a pause between them
        bool ok;
        const char* text;  // the reply, or the error
    };
    const Case cases[] = {
        {"reply in pieces",
         {"first piece, ", "second ", "piece\x01"},
         true,
         "first piece, second piece"},
        {"server breaks off",
         {"half a rep"},
         false,
         "Error, IPC pipe was broken before finishing read"},
        {"server never replies", {}, false, "IPC client timeout waiting for server..."},
    };
    ASSERT_EQ(mkfifo(requestPath().c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(responsePath().c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string request;
        // Opened here, before the client runs: a client that finds no reader fails at once.
        UniqueFd in(open(requestPath().c_str(), O_RDWR | O_CLOEXEC));
        std::thread fakeServer([&] {
            char byte;
            while (read(in.get(), &byte, 1) == 1 && byte != '\n')
                request.push_back(byte);
            if (c.pieces.empty())
                return;
            UniqueFd out(open(responsePath().c_str(), O_WRONLY | O_CLOEXEC));
            for (const std::string& piece : c.pieces) {
                if (&piece != &c.pieces.front())
                    std::this_thread::sleep_for(50ms);
                EXPECT_EQ(write(out.get(), piece.data(), piece.size()),
                          static_cast<ssize_t>(piece.size()));
            }
        });
        const ClientResult r = send(Transport::Fifo, "LIST");
        fakeServer.join();
        EXPECT_EQ(request, "LIST");
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(c.ok ? r.reply : r.error, c.text);
    }
}

}  // namespace
