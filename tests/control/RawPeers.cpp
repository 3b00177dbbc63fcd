/*
 * Talks to the control channel with bare system calls. connectRawSocket opens a blocking AF_UNIX
 * stream connection, and rawSocketExchange uses it to send every byte and then read until the
 * server closes. scriptFifoExchange writes the request FIFO and closes it, then polls the reply
 * FIFO without blocking until the data ends in 0x01 or 20 seconds pass.
 */
#include "tests/control/RawPeers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace control_testing {

UniqueFd connectRawSocket(const std::string& path) {
    UniqueFd sock(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    struct sockaddr_un address;
    // Zeroing the address and copying at most one byte less than sun_path leaves a path that is
    // always terminated; a longer path is cut short.
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(sock.get(), reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
        sock.reset();
    }
    return sock;
}

RawReply rawSocketExchange(const std::string& path, const std::string& bytes) {
    RawReply out;
    UniqueFd sock = connectRawSocket(path);
    out.connected = sock.valid();
    if (!out.connected)
        return out;
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a server that has closed return an error instead of raising
        // SIGPIPE.
        const ssize_t n = send(sock.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;  // the server may close on an over-long request
        sent += static_cast<size_t>(n);
    }
    char chunk[4096];
    ssize_t n;
    // recv returns 0 at the end of the stream and -1 on error; either ends the loop.
    while ((n = recv(sock.get(), chunk, sizeof chunk, 0)) > 0)
        out.bytes.append(chunk, n);
    return out;
}

std::string scriptFifoExchange(const std::string& requestPath, const std::string& responsePath,
                               const std::string& bytes) {
    {
        // Opening a FIFO for writing blocks until a reader has it open. The scope closes the write
        // end, so the server sees the end of the request.
        UniqueFd request(open(requestPath.c_str(), O_WRONLY | O_CLOEXEC));
        if (!request.valid() || write(request.get(), bytes.data(), bytes.size()) < 0)
            return "";
    }
    // O_NONBLOCK keeps the open from waiting for a writer. Until one writes, read returns 0 or
    // fails, and the loop retries.
    UniqueFd response(open(responsePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (response.valid() && std::chrono::steady_clock::now() < end) {
        struct pollfd pfd = {response.get(), POLLIN, 0};
        // The 100 ms poll timeout makes the loop check the 20 s deadline at least that often.
        if (poll(&pfd, 1, 100) <= 0)
            continue;
        char chunk[512];
        const ssize_t n = read(response.get(), chunk, sizeof chunk);
        if (n <= 0)
            continue;
        out.append(chunk, n);
        // Only the last byte read so far is checked for the end marker.
        if (out.back() == '\x01')
            break;
    }
    return out;
}

}  // namespace control_testing
