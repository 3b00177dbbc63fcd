/*
 * Provides helpers for the hub tests: raw loopback sockets, transports joined by a socket pair,
 * protocol messages of an exact size, and raw frames to write straight onto a descriptor.
 * FakeOwner answers a transport's queries from atomics and from a mutex-guarded set of
 * "address:port" keys. TestTransport either replaces the address lookup with a fixed list or an
 * error code, or falls through to TCPTransport. readMsgWithin runs a blocking read on a second
 * thread and closes the transport when the deadline passes, so the read returns.
 */
#include "tests/hub/HubTestSupport.h"

#include <arpa/inet.h>
#include <lz4.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <random>

#include "hub/TransportHeader.h"

namespace hub_test {

// The counter goes up before the lock is taken, so queries that find nothing hidden are counted
// too.
bool FakeOwner::isHubHidden(const wxString& address, uint32_t port) {
    ++hiddenQueries;
    std::lock_guard<std::mutex> lock(mutex);
    // The key must be built exactly as hide builds it: hide("hub", 5000) stores "hub:5000", and
    // only that address and port match it.
    return hidden.count(address.utf8_string() + ":" + std::to_string(port)) != 0;
}

void FakeOwner::hide(const std::string& address, uint32_t port) {
    std::lock_guard<std::mutex> lock(mutex);
    hidden.insert(address + ":" + std::to_string(port));
}

int TestTransport::lookupAddresses(const wxString& service, std::vector<ResolvedAddress>* out,
                                   bool* isMac) {
    ++lookups;
    // A set error wins over both a fixed list and the real lookup; isMac is cleared and out is
    // left untouched.
    if (lookupError != 0) {
        *isMac = false;
        return lookupError;
    }
    // Without useAddresses the real TCPTransport lookup runs, so tests can still resolve real
    // names.
    if (!useFixed)
        return TCPTransport::lookupAddresses(service, out, isMac);
    *isMac = false;
    *out = fixed;
    return 0;
}

ResolvedAddress loopbackAddress(uint16_t port) {
    ResolvedAddress resolved;
    // Zeroing first leaves every byte of the address storage beyond the sockaddr_in at zero.
    std::memset(&resolved, 0, sizeof resolved);
    auto* in = reinterpret_cast<sockaddr_in*>(&resolved.address);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The length is that of sockaddr_in, not of the whole storage, so connect reads only the IPv4
    // part.
    resolved.length = sizeof(sockaddr_in);
    resolved.family = AF_INET;
    resolved.socktype = SOCK_STREAM;
    resolved.protocol = IPPROTO_TCP;
    return resolved;
}

namespace {
// A socket bound to a free port on 127.0.0.1.
int boundLoopbackSocket(uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed port asks the kernel for any free port; getsockname then reads back the one it
    // chose.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}
}  // namespace

Listener::Listener() {
    fd = boundLoopbackSocket(&port_);
    // With a backlog of 8, connections queue in the kernel until accept is called, which is what
    // lets pending report them.
    listen(fd, 8);
}

Listener::~Listener() {
    ::close(fd);
}

bool Listener::pending() const {
    pollfd p{fd, POLLIN, 0};
    // A timeout of 0 makes poll return at once, so this only reports a connection already queued.
    return poll(&p, 1, 0) > 0;
}

int Listener::accept() {
    pollfd p{fd, POLLIN, 0};
    // Waits up to 20000 ms (20 s); a timeout and a poll error both give -1.
    if (poll(&p, 1, 20000) <= 0)
        return -1;
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

uint16_t closedPort() {
    // Bound but never listening: the kernel refuses connections to it, and
    // the port stays ours while the socket lives (it is kept for the process).
    static const uint16_t port = [] {
        uint16_t bound = 0;
        boundLoopbackSocket(&bound);
        return bound;
    }();
    return port;
}

std::pair<std::unique_ptr<TestTransport>, std::unique_ptr<TestTransport>> transportPair(
    Application* application) {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    return {std::make_unique<TestTransport>(fds[0], application, "left", 1, false),
            std::make_unique<TestTransport>(fds[1], application, "right", 1, false)};
}

ProtocolMsgPtr makeMsg(uint8_t type, uint32_t size, bool compressible, uint32_t seed) {
    // The size counts the header, so the payload is size minus PROTOCOL_HEADER_SIZE; size must be
    // at least PROTOCOL_HEADER_SIZE.
    ProtocolMsgPtr msg(newProtocolMsg(type, size - PROTOCOL_HEADER_SIZE));
    if (!compressible) {
        std::mt19937 random(seed);
        uint8_t* bytes = msgBytes(msg.get());
        // The header's free fields too, so that LZ4 finds nothing to save.
        for (uint32_t i = MSG_OFFSET_TRANSFER_TIMEOUT; i < size; ++i) {
            // Jumping over the four-byte payload length keeps the message's own length field
            // intact; the check below stops a write past the end when the jump passes size.
            if (i == MSG_OFFSET_PAYLOAD_LENGTH)
                i += 4;
            if (i < size)
                bytes[i] = static_cast<uint8_t>(random());
        }
    }
    return msg;
}

std::string msgText(const ProtocolMsg* msg) {
    // Copies msgSize bytes from msgBytes, header included, so two messages compare byte for byte.
    return std::string(reinterpret_cast<const char*>(msgBytes(msg)),
                       static_cast<size_t>(msgSize(msg)));
}

ProtocolMsgPtr readMsgWithin(Transport& transport, std::chrono::milliseconds deadline) {
    auto reading =
        std::async(std::launch::async, [&] { return ProtocolMsgPtr(transport.readMsg()); });
    // On timeout, closing the transport is what makes readMsg return; get() still waits for the
    // reading thread, so the lambda's reference to transport never outlives this call.
    if (reading.wait_for(deadline) != std::future_status::ready)
        transport.close();
    return reading.get();
}

std::string readExactly(int fd, size_t n) {
    std::string out(n, '\0');
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, &out[done], n - done);
        // End of stream (0) or an error (-1) stops the loop, and the string is cut back to the
        // bytes actually read.
        if (r <= 0)
            break;
        done += static_cast<size_t>(r);
    }
    out.resize(done);
    return out;
}

std::string frameBytes(uint32_t compressedSize, uint32_t uncompressedSize,
                       const std::string& body) {
    uint8_t head[TransportHeader::SIZE];
    // The two sizes are taken as given rather than from body, so a test can build a frame whose
    // header disagrees with its body.
    TransportHeader{compressedSize, uncompressedSize}.write(head);
    return std::string(reinterpret_cast<char*>(head), sizeof head) + body;
}

std::string lz4(const std::string& bytes) {
    // The buffer starts at LZ4's worst-case bound and is cut to the size the compressor returned;
    // a return of 0 leaves it empty.
    std::string block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(bytes.size()))), '\0');
    const int c = LZ4_compress_default(bytes.data(), &block[0], static_cast<int>(bytes.size()),
                                       static_cast<int>(block.size()));
    block.resize(static_cast<size_t>(c));
    return block;
}

void writeAllTo(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A failed or zero-length write abandons the rest silently, leaving the peer to see a
        // short stream.
        if (r <= 0)
            return;
        done += static_cast<size_t>(r);
    }
}

}  // namespace hub_test
