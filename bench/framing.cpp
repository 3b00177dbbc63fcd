// bench/framing: what the message framing costs over moving the same bytes
// by hand. Messages of 64 B, 4 KiB and 64 KiB (compressible and not) go from
// a writer thread to a reader over a loopback TCP connection, plain and over
// TLS, once through Transport::sendMsg/readMsg and once by a bare
// write/read (or SSL_write/SSL_read) loop of the message bytes.
//
//   framing [seconds-per-case [only]]   (default about 1 s; only: e.g. "tls 65536 random")
//
// Goal: for 64 KiB messages over TLS the framing costs at most 10% over the
// bare TLS loop.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hub/GrowableBuffer.h"
#include "hub/SelfSignedCertificate.h"
#include "hub/TCPTransport.h"
#include "hub/TlsChannel.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int REPEATS = 5;

// A transport over a TLS channel set up here rather than by upgradeToSecure,
// so both ends of a loopback pair can be ours (one in the server role).
class BenchTransport : public TCPTransport {
public:
    BenchTransport(int fd, bool secure) : TCPTransport(fd, nullptr, "bench", 1, secure) {}
    using TCPTransport::adoptTlsChannel;
};

struct SocketPair {
    int client = -1;
    int server = -1;
};

SocketPair loopbackPair() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    SocketPair pair;
    pair.client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(pair.client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    pair.server = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    const int one = 1;
    setsockopt(pair.client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(pair.server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return pair;
}

struct TlsContexts {
    SSL_CTX* client = nullptr;
    SSL_CTX* server = nullptr;
};

TlsContexts makeContexts() {
    static const auto identity =
        SelfSignedCertificate::create(2048, "bench", time(nullptr) - 3600, time(nullptr) + 3600, 1);
    TlsContexts c;
    c.client = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(c.client, SSL_VERIFY_NONE, nullptr);
    c.server = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(c.server, identity.value()->certificate());
    SSL_CTX_use_PrivateKey(c.server, identity.value()->key());
    return c;
}

// Both ends of a TLS link, handshaken; non-blocking sockets when asked.
std::pair<SSL*, SSL*> tlsPair(const SocketPair& sockets, const TlsContexts& contexts) {
    SSL* client = SSL_new(contexts.client);
    SSL* server = SSL_new(contexts.server);
    SSL_set_fd(client, sockets.client);
    SSL_set_fd(server, sockets.server);
    std::thread accepting([&] { SSL_accept(server); });
    SSL_connect(client);
    accepting.join();
    return {client, server};
}

std::vector<uint8_t> messageBytes(uint32_t size, bool compressible, uint32_t seed) {
    std::vector<uint8_t> bytes(size, 0);
    if (!compressible) {
        std::mt19937 random(seed);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random());
    }
    bytes[0] = MSG_BULK_INT_ACK;
    const uint32_t payload = size - PROTOCOL_HEADER_SIZE;
    std::memcpy(&bytes[MSG_OFFSET_PAYLOAD_LENGTH], &payload, 4);  // x86: little-endian
    return bytes;
}

struct RunTimes {
    double seconds = 0;
    size_t messages = 0;
    size_t bytes = 0;
    double mbPerSecond() const { return bytes / seconds / 1e6; }
    double messagesPerSecond() const { return messages / seconds; }
};

// Our path: sendMsg on one transport, readMsg on the other. The writer makes
// each message just before sending it, as the client's producers do (a copy
// of a template still in the cache); that copy is part of our cost.
RunTimes runFramed(Transport& sender, Transport& receiver, const std::vector<uint8_t>& message,
                   size_t count) {
    const auto start = Clock::now();
    std::thread writer([&] {
        GrowableBuffer frame;
        for (size_t i = 0; i < count; ++i) {
            ProtocolMsgPtr m(copyProtocolMsg(message.data(), message.size()));
            if (!sender.sendMsg(std::move(m), frame))
                std::abort();
        }
    });
    for (size_t i = 0; i < count; ++i) {
        if (!receiver.readMsg())
            std::abort();
    }
    writer.join();
    return {std::chrono::duration<double>(Clock::now() - start).count(), count,
            count * message.size()};
}

template <class Write, class Read>
RunTimes runBare(Write write, Read read, const std::vector<uint8_t>& message, size_t count) {
    std::vector<uint8_t> in(message.size());
    const auto start = Clock::now();
    std::thread writer([&] {
        for (size_t i = 0; i < count; ++i) {
            for (size_t done = 0; done < message.size();) {
                const int r = write(message.data() + done, message.size() - done);
                if (r <= 0)
                    std::abort();
                done += static_cast<size_t>(r);
            }
        }
    });
    for (size_t i = 0; i < count; ++i) {
        for (size_t done = 0; done < in.size();) {
            const int r = read(in.data() + done, in.size() - done);
            if (r <= 0)
                std::abort();
            done += static_cast<size_t>(r);
        }
    }
    writer.join();
    return {std::chrono::duration<double>(Clock::now() - start).count(), count,
            count * message.size()};
}

RunTimes runOurs(bool tls, const TlsContexts& contexts, const std::vector<uint8_t>& message,
                 size_t count) {
    SocketPair sockets = loopbackPair();
    BenchTransport sender(sockets.client, tls);
    BenchTransport receiver(sockets.server, tls);
    if (tls) {
        auto [client, server] = tlsPair(sockets, contexts);
        TCPTransport::setBlocking(sockets.client, false);
        TCPTransport::setBlocking(sockets.server, false);
        // The channels own the SSL objects; the contexts are shared.
        SSL_CTX_up_ref(contexts.client);
        SSL_CTX_up_ref(contexts.server);
        sender.adoptTlsChannel(
            std::make_unique<TlsChannel>(contexts.client, client, sockets.client));
        receiver.adoptTlsChannel(
            std::make_unique<TlsChannel>(contexts.server, server, sockets.server));
    }
    const RunTimes result = runFramed(sender, receiver, message, count);
    sender.releaseResources();
    receiver.releaseResources();
    return result;
}

RunTimes runBareLoop(bool tls, const TlsContexts& contexts, const std::vector<uint8_t>& message,
                     size_t count) {
    SocketPair sockets = loopbackPair();
    RunTimes result;
    if (tls) {
        // Named, not bound: clang's lambdas cannot capture a structured binding.
        const std::pair<SSL*, SSL*> ends = tlsPair(sockets, contexts);
        SSL* client = ends.first;
        SSL* server = ends.second;
        result = runBare(
            [&](const uint8_t* p, size_t n) { return SSL_write(client, p, static_cast<int>(n)); },
            [&](uint8_t* p, size_t n) { return SSL_read(server, p, static_cast<int>(n)); }, message,
            count);
        SSL_free(client);
        SSL_free(server);
    } else {
        result = runBare(
            [&](const uint8_t* p, size_t n) {
                return static_cast<int>(::write(sockets.client, p, n));
            },
            [&](uint8_t* p, size_t n) { return static_cast<int>(::read(sockets.server, p, n)); },
            message, count);
    }
    ::close(sockets.client);
    ::close(sockets.server);
    return result;
}

size_t countFor(uint32_t size, double seconds) {
    // Roughly that many seconds' worth at a few hundred MB/s, never below 500.
    const double target = 300e6 * seconds / size;
    return target < 500 ? 500 : static_cast<size_t>(target);
}

void print(const char* link, uint32_t size, bool compressible, const RunTimes& ours,
           const RunTimes& bare) {
    const double overhead = (ours.seconds / bare.seconds - 1.0) * 100.0;
    std::printf("%-5s %6u %-14s %10.1f %12.0f %10.1f %12.0f %9.1f%%\n", link, size,
                compressible ? "compressible" : "random", ours.mbPerSecond(),
                ours.messagesPerSecond(), bare.mbPerSecond(), bare.messagesPerSecond(), overhead);
}

}  // namespace

int main(int argc, char** argv) {
    wxInitializer wx;
    signal(SIGPIPE, SIG_IGN);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    const std::string only = argc > 2 ? argv[2] : "";
    TCPTransport::sslLibraryInit();
    const TlsContexts contexts = makeContexts();

    std::printf("%-5s %6s %-14s %10s %12s %10s %12s %10s\n", "link", "size", "content", "ours MB/s",
                "ours msg/s", "bare MB/s", "bare msg/s", "overhead");
    bool goalMet = true;
    for (const bool tls : {false, true}) {
        for (const uint32_t size : {64u, 4096u, 65536u}) {
            for (const bool compressible : {true, false}) {
                const std::string name = std::string(tls ? "tls " : "plain ") +
                                         std::to_string(size) +
                                         (compressible ? " compressible" : " random");
                if (!only.empty() && name != only)
                    continue;
                const std::vector<uint8_t> message = messageBytes(size, compressible, size);
                const size_t count = countFor(size, seconds / REPEATS);
                // The machine may be shared: the two paths take turns and
                // each keeps its best run.
                RunTimes ours;
                RunTimes bare;
                for (int r = 0; r < REPEATS; ++r) {
                    const RunTimes o = runOurs(tls, contexts, message, count);
                    const RunTimes b = runBareLoop(tls, contexts, message, count);
                    if (r == 0 || o.seconds < ours.seconds)
                        ours = o;
                    if (r == 0 || b.seconds < bare.seconds)
                        bare = b;
                }
                print(tls ? "tls" : "plain", size, compressible, ours, bare);
                if (tls && size == 65536 && ours.seconds > bare.seconds * 1.10)
                    goalMet = false;
            }
        }
    }
    std::printf(
        "(ours includes making each message; every message above 384 bytes is offered\n"
        " to LZ4, which costs most where the content does not compress)\n");
    std::printf("goal (TLS, 64 KiB: framing at most 10%% over the bare loop): %s\n",
                goalMet ? "met" : "NOT met");
    SSL_CTX_free(contexts.client);
    SSL_CTX_free(contexts.server);
    return 0;
}
