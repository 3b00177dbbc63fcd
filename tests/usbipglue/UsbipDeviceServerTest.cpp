// The server's conversation checked from a fake kernel end of a socket pair,
// so that the guest test's USB/IP side is known good before a kernel sees it.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/e2e/guest/GuestChecks.h"
#include "tests/e2e/guest/UsbipDeviceServer.h"

using e2e::UsbipDeviceServer;
using e2e::UsbipHeader;
using testing_support::SimUsbDevice;

namespace {

// Each poll inside readExactly waits at most this long, so a missing reply fails the test after
// ten seconds instead of hanging it.
constexpr int kReadDeadlineMs = 10000;

// Plays the kernel's side of the USB/IP connection. It owns one end of the socket pair, sends
// encoded headers with optional OUT data, and reads the server's replies.
class FakeKernelEnd {
public:
    explicit FakeKernelEnd(int fd) : fd_(fd) {}
    ~FakeKernelEnd() { close(); }
    // Setting fd_ to -1 makes a second close, including the destructor's, do nothing. Tests call
    // this early to act as a peer hanging up.
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // Every command carries the same devid, and the OUT payload, when given, follows the header on
    // the wire.
    void submit(uint32_t seqnum, uint32_t direction, uint32_t ep, uint32_t length,
                std::array<uint8_t, 8> setup = {}, const std::vector<uint8_t>& out = {},
                uint32_t flags = 0) {
        UsbipHeader h;
        h.command = e2e::kUsbipCmdSubmit;
        h.seqnum = seqnum;
        h.devid = 0x00010002;
        h.direction = direction;
        h.ep = ep;
        h.transferFlags = flags;
        h.transferBufferLength = length;
        h.setup = setup;
        send(h, out);
    }

    // Asks the server to cancel the submit numbered target. The seqnum is the unlink's own number,
    // which comes back in its RET_UNLINK.
    void unlink(uint32_t seqnum, uint32_t target) {
        UsbipHeader h;
        h.command = e2e::kUsbipCmdUnlink;
        h.seqnum = seqnum;
        h.devid = 0x00010002;
        h.unlinkSeqnum = target;
        send(h, {});
    }

    // The payload goes out as a second send only when it is non-empty, so header-only commands put
    // exactly one header on the wire.
    void send(const UsbipHeader& h, const std::vector<uint8_t>& data) {
        const auto raw = h.encode();
        sendRaw(std::vector<uint8_t>(raw.begin(), raw.end()));
        if (!data.empty())
            sendRaw(data);
    }

    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process. A short send fails the assertion.
    void sendRaw(const std::vector<uint8_t>& data) {
        ASSERT_EQ(::send(fd_, data.data(), data.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(data.size()));
    }

    // Reads one reply; IN data follows a RET_SUBMIT when inData is true.
    bool reply(UsbipHeader& h, std::vector<uint8_t>* inData = nullptr) {
        // Without inData, an IN payload stays in the socket and would be read as the next header,
        // so callers pass a buffer for IN replies.
        uint8_t raw[e2e::kUsbipHeaderSize];
        if (!readExactly(raw, sizeof raw))
            return false;
        h = UsbipHeader::decode(raw);
        if (inData) {
            // actualLength sizes the buffer, so a zero-length reply, such as a stall, reads no
            // payload.
            inData->assign(h.actualLength, 0);
            if (h.actualLength > 0 && !readExactly(inData->data(), inData->size()))
                return false;
        }
        return true;
    }

    // True when nothing arrives within a short while.
    bool quiet() {
        // poll returns 0 only when 100 ms pass with nothing readable; data or an error both give
        // false.
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 100) == 0;
    }

private:
    // Loops because a stream socket may return fewer bytes than asked. A timeout, an error, or end
    // of stream (read returning 0) all give false.
    bool readExactly(uint8_t* buf, size_t n) {
        size_t got = 0;
        while (got < n) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, kReadDeadlineMs) <= 0)
                return false;
            const ssize_t r = ::read(fd_, buf + got, n - got);
            if (r <= 0)
                return false;
            got += static_cast<size_t>(r);
        }
        return true;
    }

    int fd_;
};

class UsbipDeviceServerTest : public ::testing::Test {
protected:
    // The server takes sv[0] and the fake kernel sv[1]. The server is started only after both ends
    // are held.
    void SetUp() override {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        server_ = std::make_unique<UsbipDeviceServer>(device_, sv[0]);
        kernel_ = std::make_unique<FakeKernelEnd>(sv[1]);
        server_->start();
    }

    // Sends the standard SET_CONFIGURATION request with value 1 on endpoint 0 under seqnum 1 and
    // expects status 0. The tests that use endpoints 1 to 3 call this first.
    void configure() {
        kernel_->submit(1, e2e::kUsbipDirOut, 0, 0, {0x00, 0x09, 0x01, 0, 0, 0, 0, 0});
        UsbipHeader r;
        ASSERT_TRUE(kernel_->reply(r));
        ASSERT_EQ(r.status, 0);
    }

    SimUsbDevice device_;
    std::unique_ptr<UsbipDeviceServer> server_;
    std::unique_ptr<FakeKernelEnd> kernel_;
};

// Sends a standard GET_DESCRIPTOR for the device descriptor with 64 bytes allowed; the reply
// carries only the descriptor's 18 bytes.
TEST_F(UsbipDeviceServerTest, GetDescriptorComesBackAsRetSubmitWithData) {
    kernel_->submit(7, e2e::kUsbipDirIn, 0, 64, {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x40, 0x00});
    UsbipHeader r;
    std::vector<uint8_t> data;
    ASSERT_TRUE(kernel_->reply(r, &data));
    EXPECT_EQ(r.command, e2e::kUsbipRetSubmit);
    EXPECT_EQ(r.seqnum, 7u);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.actualLength, 18u);
    EXPECT_EQ(data, device_.deviceDescriptor());
    // The protocol leaves devid, direction and ep of replies zero.
    EXPECT_EQ(r.devid, 0u);
    EXPECT_EQ(r.direction, 0u);
    EXPECT_EQ(r.ep, 0u);
}

// The same request allowing only 8 bytes gets a reply cut to 8.
TEST_F(UsbipDeviceServerTest, ReplyNeverExceedsTheKernelsBuffer) {
    kernel_->submit(2, e2e::kUsbipDirIn, 0, 8, {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x40, 0x00});
    UsbipHeader r;
    std::vector<uint8_t> data;
    ASSERT_TRUE(kernel_->reply(r, &data));
    EXPECT_EQ(r.actualLength, 8u);
}

// Endpoint 1 OUT feeds endpoint 2 IN: the five bytes written come back unchanged on a 512-byte
// read.
TEST_F(UsbipDeviceServerTest, BulkLoopbackThroughTheSocket) {
    configure();
    const std::vector<uint8_t> out = {1, 2, 3, 4, 5};
    kernel_->submit(2, e2e::kUsbipDirOut, 1, 5, {}, out);
    UsbipHeader r;
    ASSERT_TRUE(kernel_->reply(r));
    EXPECT_EQ(r.seqnum, 2u);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.actualLength, 5u);
    kernel_->submit(3, e2e::kUsbipDirIn, 2, 512);
    std::vector<uint8_t> in;
    ASSERT_TRUE(kernel_->reply(r, &in));
    EXPECT_EQ(r.seqnum, 3u);
    EXPECT_EQ(in, out);
}

// An IN on endpoint 2 with nothing queued gets no reply and is held as pending. The later OUT
// (seqnum 3) is answered first, then the held IN (seqnum 2) completes with that data.
TEST_F(UsbipDeviceServerTest, NakedInWaitsForDataThenCompletes) {
    configure();
    kernel_->submit(2, e2e::kUsbipDirIn, 2, 512);
    EXPECT_TRUE(kernel_->quiet());
    EXPECT_TRUE(e2e::GuestChecks::waitFor([&] { return server_->pendingCount() == 1; },
                                          std::chrono::seconds(10)));
    kernel_->submit(3, e2e::kUsbipDirOut, 1, 2, {}, {9, 8});
    UsbipHeader r;
    ASSERT_TRUE(kernel_->reply(r));
    EXPECT_EQ(r.seqnum, 3u);
    std::vector<uint8_t> in;
    ASSERT_TRUE(kernel_->reply(r, &in));
    EXPECT_EQ(r.seqnum, 2u);
    EXPECT_EQ(in, (std::vector<uint8_t>{9, 8}));
    // The reply can reach us before the server has dropped its record.
    EXPECT_TRUE(e2e::GuestChecks::waitFor([&] { return server_->pendingCount() == 0; },
                                          std::chrono::seconds(10)));
}

// The cancelled submit never gets a RET_SUBMIT. The next reply is the OUT's seqnum 4, quiet()
// shows nothing else follows, and byte 7 waits for the new IN with seqnum 5.
TEST_F(UsbipDeviceServerTest, UnlinkOfAPendingTransferCancelsIt) {
    configure();
    kernel_->submit(2, e2e::kUsbipDirIn, 2, 512);
    kernel_->unlink(3, 2);
    UsbipHeader r;
    ASSERT_TRUE(kernel_->reply(r));
    EXPECT_EQ(r.command, e2e::kUsbipRetUnlink);
    EXPECT_EQ(r.seqnum, 3u);
    EXPECT_EQ(r.status, -ECONNRESET);
    // The cancelled IN does not take the next loop-back.
    kernel_->submit(4, e2e::kUsbipDirOut, 1, 1, {}, {7});
    ASSERT_TRUE(kernel_->reply(r));
    EXPECT_EQ(r.seqnum, 4u);
    EXPECT_TRUE(kernel_->quiet());
    kernel_->submit(5, e2e::kUsbipDirIn, 2, 512);
    std::vector<uint8_t> in;
    ASSERT_TRUE(kernel_->reply(r, &in));
    EXPECT_EQ(r.seqnum, 5u);
    EXPECT_EQ(in, std::vector<uint8_t>{7});
    EXPECT_EQ(server_->unlinks(), 1u);
}

// Seqnum 1 was already answered during configure(), so there is nothing to cancel and the status
// is 0.
TEST_F(UsbipDeviceServerTest, UnlinkOfACompletedTransferAnswersZero) {
    configure();
    kernel_->unlink(9, 1);
    UsbipHeader r;
    ASSERT_TRUE(kernel_->reply(r));
    EXPECT_EQ(r.command, e2e::kUsbipRetUnlink);
    EXPECT_EQ(r.seqnum, 9u);
    EXPECT_EQ(r.status, 0);
}

// A missing endpoint and an unhandled vendor control request are both answered with -EPIPE and no
// data.
TEST_F(UsbipDeviceServerTest, StallsBecomeEpipe) {
    configure();
    kernel_->submit(2, e2e::kUsbipDirIn, 5, 64);  // no such endpoint
    UsbipHeader r;
    std::vector<uint8_t> in;
    ASSERT_TRUE(kernel_->reply(r, &in));
    EXPECT_EQ(r.status, -EPIPE);
    EXPECT_EQ(r.actualLength, 0u);
    kernel_->submit(3, e2e::kUsbipDirIn, 0, 4, {0xc0, 0x42, 0, 0, 0, 0, 4, 0});  // vendor request
    ASSERT_TRUE(kernel_->reply(r, &in));
    EXPECT_EQ(r.status, -EPIPE);
}

// Three bytes are queued first. The 512-byte IN with the short-not-OK flag gets -EREMOTEIO, yet
// still carries those three bytes.
TEST_F(UsbipDeviceServerTest, ShortReadRefusedWhenTheUrbForbidsIt) {
    configure();
    kernel_->submit(2, e2e::kUsbipDirOut, 1, 3, {}, {1, 2, 3});
    UsbipHeader r;
    ASSERT_TRUE(kernel_->reply(r));
    kernel_->submit(3, e2e::kUsbipDirIn, 2, 512, {}, {}, e2e::kUrbShortNotOk);
    std::vector<uint8_t> in;
    ASSERT_TRUE(kernel_->reply(r, &in));
    EXPECT_EQ(r.status, -EREMOTEIO);
    EXPECT_EQ(in.size(), 3u);
}

// Endpoint 3 answers this first 8-byte read with the four bytes 1, 0, 0, 0.
TEST_F(UsbipDeviceServerTest, InterruptInReportsTheCounter) {
    configure();
    kernel_->submit(2, e2e::kUsbipDirIn, 3, 8);
    UsbipHeader r;
    std::vector<uint8_t> in;
    ASSERT_TRUE(kernel_->reply(r, &in));
    EXPECT_EQ(in, (std::vector<uint8_t>{1, 0, 0, 0}));
}

// Closing the kernel end makes the server end on its own with an empty error.
TEST_F(UsbipDeviceServerTest, PeerCloseEndsCleanly) {
    kernel_->close();
    ASSERT_TRUE(
        e2e::GuestChecks::waitFor([&] { return server_->ended(); }, std::chrono::seconds(10)));
    EXPECT_EQ(server_->error(), "");
}

// The server stops on command 7 and names it in error().
TEST_F(UsbipDeviceServerTest, UnknownCommandEndsWithAnError) {
    UsbipHeader h;
    h.command = 7;
    kernel_->send(h, {});
    ASSERT_TRUE(
        e2e::GuestChecks::waitFor([&] { return server_->ended(); }, std::chrono::seconds(10)));
    EXPECT_NE(server_->error().find("unknown USB/IP command 7"), std::string::npos);
}

// Only the header is sent; a length one past kMaxTransferLength alone makes the server stop with
// an out-of-bounds error.
TEST_F(UsbipDeviceServerTest, OversizedTransferEndsWithAnError) {
    kernel_->submit(2, e2e::kUsbipDirOut, 1, UsbipDeviceServer::kMaxTransferLength + 1);
    ASSERT_TRUE(
        e2e::GuestChecks::waitFor([&] { return server_->ended(); }, std::chrono::seconds(10)));
    EXPECT_NE(server_->error().find("out of bounds"), std::string::npos);
}

// ended() is checked right after stop() with no waiting, so stop() returns only once the server
// has finished.
TEST_F(UsbipDeviceServerTest, StopEndsAServerStillWaiting) {
    server_->stop();
    EXPECT_TRUE(server_->ended());
}

}  // namespace
