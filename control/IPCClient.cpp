#include "control/IPCClient.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "control/IpcMarkers.h"
#include "control/PosixIO.h"
#include "control/UniqueFd.h"
#include "core/PlatformInfo.h"

using posixio::Clock;
using posixio::WaitResult;

namespace {

using namespace std::chrono_literals;

std::atomic<bool> useSocketTransport{false};

// The largest reply either transport accepts.
constexpr size_t kMaxReply = 1048576;
// How long the FIFO client waits for the reply to begin (and for each later
// piece of it).
constexpr auto kReplyWait = 5s;
// How long a FIFO client waits for another one to finish its exchange.
constexpr auto kExchangeLockWait = 15s;

wxString systemError(const char* format, int err) {
    return wxString::Format(format, static_cast<unsigned long>(err), posixio::errorText(err));
}

wxString replyTooLong() {
    return wxString::Format("IPC reply exceeds the limit of %lu bytes",
                            static_cast<unsigned long>(kMaxReply));
}

bool isFifo(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// The FIFO pair carries no client identity: two clients reading the reply
// FIFO at once could take each other's replies. So a client holds an
// exclusive lock on the request FIFO for its whole exchange.
bool lockExchange(int fd) {
    const auto deadline = Clock::now() + kExchangeLockWait;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (Clock::now() >= deadline)
            return false;
        posixio::sleepUnlessStopped(Clock::now() + 10ms, -1);
    }
}

// Reads the reply up to the end of the stream, which the server makes by
// closing its end right after the 0x01. Waiting for that close before the
// exchange lock is let go matters: a server end still open (or bytes of a
// reply this client gave up on still in the pipe) would otherwise meet the
// next client.
bool readFifoReply(int fd, wxString& reply, wxString& error) {
    std::string buffer;
    bool overLimit = false;  // then the rest is only drained
    char chunk[4096];
    for (;;) {
        // Waiting before every read lets a reply written in several pieces
        // arrive whole.
        const WaitResult wait = posixio::waitFor(fd, POLLIN, Clock::now() + kReplyWait);
        if (wait == WaitResult::TimedOut && !overLimit && !buffer.empty() &&
            buffer.back() == ipcmarkers::FIFO_REPLY_END) {
            break;  // complete; the server is only slow to close
        }
        if (wait == WaitResult::TimedOut) {
            error = "IPC client timeout waiting for server...";
            return false;
        }
        if (wait != WaitResult::Ready) {
            error = "IPC client unknown error";
            return false;
        }
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            error = systemError("IPC read failed, error %lu (%s)", errno);
            return false;
        }
        if (n == 0)
            break;
        if (overLimit)
            continue;
        buffer.append(chunk, static_cast<size_t>(n));
        if (buffer.size() > kMaxReply + 1) {  // more than the limit and its end byte
            overLimit = true;
            buffer.clear();
        }
    }
    if (overLimit) {
        error = replyTooLong();
        return false;
    }
    if (buffer.empty() || buffer.back() != ipcmarkers::FIFO_REPLY_END) {
        error = "Error, IPC pipe was broken before finishing read";
        return false;
    }
    buffer.pop_back();
    reply = posixio::fromUtf8(buffer);
    return true;
}

bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void setIPCUseSocket(bool useSocket) {
    useSocketTransport = useSocket;
}

bool sendIPCRequest(const wxString& request, wxString& reply, wxString& error) {
    return useSocketTransport ? sendSocketRequest(request, reply, error)
                              : sendFifoRequest(request, reply, error);
}

bool sendFifoRequest(const wxString& request, wxString& reply, wxString& error) {
    const PlatformInfo& info = platformInfo();
    struct stat st;
    if (stat(info.ipcRequestPath.c_str(), &st) != 0) {
        const int err = errno;
        error = err == ENOENT ? wxString("Varnexa Manager is not running.")
                              : systemError("IPC stat failed, error %lu (%s)", err);
        return false;
    }
    // Without a server holding the FIFO open this fails at once (ENXIO).
    UniqueFd requestFd(
        open(info.ipcRequestPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!requestFd.valid() || !isFifo(requestFd.get())) {
        error = "No response from IPC server";
        return false;
    }
    if (!lockExchange(requestFd.get())) {
        error = "IPC server busy with another client";
        return false;
    }
    // Open for reading before sending, so the server finds a reader as soon
    // as its reply is ready.
    UniqueFd responseFd(
        open(info.ipcResponsePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!responseFd.valid() || !isFifo(responseFd.get())) {
        const int err = responseFd.valid() ? EINVAL : errno;
        error = systemError("IPC client, server response open failed, error %lu (%s)", err);
        return false;
    }
    // A request is one line; the server would take anything after a line
    // feed for a second request, so only the first line is sent.
    std::string bytes = posixio::toUtf8(request);
    const size_t lineEnd = bytes.find('\n');
    if (lineEnd != std::string::npos)
        bytes.resize(lineEnd);
    bytes.push_back('\n');
    const int err = posixio::writeAll(requestFd.get(), bytes, Clock::now() + kReplyWait);
    if (err != 0) {
        error = systemError("IPC client fwrite request failed, error %lu (%s)", err);
        return false;
    }
    return readFifoReply(responseFd.get(), reply, error);
}

bool sendSocketRequest(const wxString& request, wxString& reply, wxString& error) {
    UniqueFd sock(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.valid()) {
        error = systemError("IPC client AF_UNIX socket error %lu (%s)", errno);
        return false;
    }
    const std::string path = ipcSocketPath();
    struct sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        error = systemError("IPC client AF_UNIX connect error %lu (%s)", ENAMETOOLONG);
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(sock.get(), reinterpret_cast<const struct sockaddr*>(&address), sizeof address) !=
        0) {
        error = systemError("IPC client AF_UNIX connect error %lu (%s)", errno);
        return false;
    }
    const std::string bytes = posixio::toUtf8(request);
    if (!sendAll(sock.get(), bytes.data(), bytes.size())) {
        error = systemError("IPC AF_UNIX client write error %lu (%s)", errno);
        return false;
    }
    if (!sendAll(sock.get(), &ipcmarkers::SOCKET_REQUEST_END, 1)) {
        error = systemError("IPC AF_UNIX client writing delim error %lu (%s)", errno);
        return false;
    }
    std::string buffer;
    char chunk[4096];
    for (;;) {
        const ssize_t n = recv(sock.get(), chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // A broken stream is no complete reply.
            error = systemError("IPC read failed, error %lu (%s)", errno);
            return false;
        }
        if (n == 0)
            break;
        buffer.append(chunk, static_cast<size_t>(n));
        if (buffer.size() > kMaxReply) {
            error = replyTooLong();
            return false;
        }
    }
    reply = posixio::fromUtf8(buffer);
    return true;
}
