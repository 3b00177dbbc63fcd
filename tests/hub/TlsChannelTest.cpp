// The TLS link against an OpenSSL peer of its own on a socket pair: frames
// written in parts arrive whole and in order however they fall on the write
// buffer, what the link writes for itself while it reads (a renegotiation
// the peer asks for) reaches the peer with no frame written after it, and a
// writer that waits for a peer that reads nothing leaves the reader its turn.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hub/TlsChannel.h"
#include "tests/support/simhub/SimCertificate.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kDeadline = 20s;

// The peer's context: one certificate per test program.
SSL_CTX* peerContext(int maxVersion) {
    static const simhub::SimCertificate made = simhub::makeSimCertificate(2048, "tls-peer");
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    EXPECT_TRUE(simhub::useSimCertificate(ctx, made));
    SSL_CTX_set_max_proto_version(ctx, maxVersion);
    return ctx;
}

std::string pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i + seed) * 2654435761u >> 13);
    return bytes;
}

// Our link on one end of a socket pair, the peer's blocking SSL on the
// other; the handshake runs on both ends at once.
class LinkPair {
public:
    explicit LinkPair(int maxVersion, int socketBuffer = 0) {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        ours_ = ends[0];
        peerFd_ = ends[1];
        if (socketBuffer > 0) {
            for (const int fd : ends) {
                ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &socketBuffer, sizeof socketBuffer);
                ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &socketBuffer, sizeof socketBuffer);
            }
        }
        peerCtx_ = peerContext(maxVersion);
        peer = SSL_new(peerCtx_);
        SSL_set_fd(peer, peerFd_);
        auto accepted = std::async(std::launch::async, [this] { return SSL_accept(peer); });

        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, ours_);
        SSL_set_connect_state(ssl);
        ::fcntl(ours_, F_SETFL, ::fcntl(ours_, F_GETFL) | O_NONBLOCK);
        link = std::make_unique<TlsChannel>(ctx, ssl, ours_);
        int sslError = 0;
        bool timedOut = false;
        EXPECT_EQ(link->handshake(20000, &sslError, &timedOut), 1);
        EXPECT_EQ(accepted.get(), 1);
    }
    ~LinkPair() {
        ::shutdown(ours_, SHUT_RDWR);
        link.reset();
        SSL_free(peer);
        SSL_CTX_free(peerCtx_);
        ::close(ours_);
        ::close(peerFd_);
    }

    // Ends both directions: whoever waits on the pair returns.
    void cut() { ::shutdown(ours_, SHUT_RDWR); }

    bool peerRead(std::string* into, size_t size) {
        into->resize(size);
        size_t got = 0;
        while (got < size) {
            const int n = SSL_read(peer, &(*into)[got], static_cast<int>(size - got));
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }
    bool peerWrite(const std::string& bytes) {
        return SSL_write(peer, bytes.data(), static_cast<int>(bytes.size())) ==
               static_cast<int>(bytes.size());
    }
    bool ourRead(std::string* into, size_t size) {
        into->resize(size);
        size_t got = 0;
        while (got < size) {
            const int n = link->read(&(*into)[got], static_cast<int>(size - got));
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }
    int peerFd() const { return peerFd_; }

    std::unique_ptr<TlsChannel> link;
    SSL* peer = nullptr;

private:
    int ours_ = -1;
    int peerFd_ = -1;
    SSL_CTX* peerCtx_ = nullptr;
};

TEST(TlsChannel, FramesInPartsArriveWholeAroundTheRecordAndBufferSizes) {
    LinkPair pair(TLS1_3_VERSION);
    // A part's end on a record's end and past it; frames that fill the write
    // buffer exactly, overflow it by a byte, and several times over.
    const size_t sizes[] = {1, 16384, 16385, 65590, 131072, 131073, 1 << 20};
    auto peer = std::async(std::launch::async, [&] {
        std::string got;
        for (unsigned i = 0; i < std::size(sizes); ++i) {
            if (!pair.peerRead(&got, sizes[i]) || got != pattern(sizes[i], i))
                return static_cast<int>(i);
        }
        return static_cast<int>(std::size(sizes));
    });
    for (unsigned i = 0; i < std::size(sizes); ++i) {
        const std::string frame = pattern(sizes[i], i);
        const size_t head = std::min<size_t>(frame.size(), 16376);
        const iovec parts[2] = {{const_cast<char*>(frame.data()), head},
                                {const_cast<char*>(frame.data()) + head, frame.size() - head}};
        EXPECT_EQ(pair.link->writeParts(parts, frame.size() > head ? 2 : 1),
                  static_cast<long>(frame.size()))
            << sizes[i];
    }
    if (peer.wait_for(kDeadline) != std::future_status::ready)
        pair.cut();  // a frame that never arrives fails the test instead of hanging it
    EXPECT_EQ(peer.get(), static_cast<int>(std::size(sizes)));
}

TEST(TlsChannel, ARenegotiationThePeerAsksForCompletesWhileWeOnlyRead) {
    LinkPair pair(TLS1_2_VERSION);
    // Our reader answers the peer's request inside its reads; nothing is
    // written after that would carry the answer out with it.
    auto reader = std::async(std::launch::async, [&] {
        std::string got;
        return pair.ourRead(&got, 4) && got == "done";
    });
    ASSERT_EQ(SSL_renegotiate(pair.peer), 1);
    ASSERT_EQ(SSL_do_handshake(pair.peer), 1);
    ASSERT_TRUE(SSL_renegotiate_pending(pair.peer));
    // The peer reads (nothing comes but the handshake) until it is done.
    ::fcntl(pair.peerFd(), F_SETFL, ::fcntl(pair.peerFd(), F_GETFL) | O_NONBLOCK);
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (SSL_renegotiate_pending(pair.peer) && std::chrono::steady_clock::now() < end) {
        char byte;
        const int r = SSL_read(pair.peer, &byte, 1);
        const int e = SSL_get_error(pair.peer, r);
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
            ADD_FAILURE() << "the peer's read failed: " << e;
            break;
        }
        pollfd p{pair.peerFd(), static_cast<short>(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        ::poll(&p, 1, 100);
    }
    EXPECT_FALSE(SSL_renegotiate_pending(pair.peer));
    ::fcntl(pair.peerFd(), F_SETFL, ::fcntl(pair.peerFd(), F_GETFL) & ~O_NONBLOCK);
    EXPECT_TRUE(pair.peerWrite("done"));
    if (reader.wait_for(kDeadline) != std::future_status::ready)
        pair.cut();
    EXPECT_TRUE(reader.get());
}

TEST(TlsChannel, AWriterWaitingForThePeerLeavesTheReaderItsTurn) {
    // Small socket buffers, and frames far larger: one that waits for the
    // peer in its last hand-over of the write buffer, one whose records
    // fill the buffer several times over.
    for (const size_t size : {size_t{100} << 10, size_t{4} << 20}) {
        LinkPair pair(TLS1_3_VERSION, 16 * 1024);
        const std::string frame = pattern(size, 7);
        auto writer = std::async(std::launch::async, [&] {
            const iovec whole{const_cast<char*>(frame.data()), frame.size()};
            return pair.link->writeParts(&whole, 1);
        });
        // The peer reads nothing yet; what it sends is read meanwhile.
        ASSERT_TRUE(pair.peerWrite("reply"));
        auto reader = std::async(std::launch::async, [&] {
            std::string got;
            return pair.ourRead(&got, 5) && got == "reply";
        });
        const bool readInTime = reader.wait_for(kDeadline) == std::future_status::ready;
        EXPECT_TRUE(readInTime) << "the reader waited for the writer, " << size;
        EXPECT_EQ(writer.wait_for(0s), std::future_status::timeout) << size;
        std::string got;
        EXPECT_TRUE(pair.peerRead(&got, frame.size())) << size;
        EXPECT_TRUE(got == frame) << size;
        if (!readInTime)
            pair.cut();
        EXPECT_TRUE(reader.get()) << size;
        EXPECT_EQ(writer.get(), static_cast<long>(frame.size())) << size;
    }
}

}  // namespace
