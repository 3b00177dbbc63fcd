#include "control/IPCClient.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "control/FifoExchange.h"
#include "control/IPCServer.h"
#include "control/IpcMarkers.h"
#include "control/PosixIO.h"
#include "control/UniqueFd.h"
#include "core/PlatformInfo.h"

using posixio::Clock;
using posixio::WaitResult;

namespace {

using namespace std::chrono_literals;

std::atomic<bool> useSocketTransport{false};
std::atomic<size_t> replyLimit{MAX_IPC_REPLY};

const char* const kNotRunningError = "Varnexa Manager is not running.";
const char* const kNoServerError = "No response from IPC server";
const char* const kSocketConnectError = "IPC client AF_UNIX connect error %lu (%s)";

// How long the FIFO client waits for the reply to begin (and for each later
// piece of it).
constexpr auto kReplyWait = 5s;
// How long a FIFO client waits for another one to finish its exchange.
constexpr auto kExchangeLockWait = 15s;
// How often a waiting FIFO client looks whether the instance has stopped.
constexpr auto kGoneCheck = 100ms;

wxString systemError(const char* format, int err) {
    return wxString::Format(format, static_cast<unsigned long>(err), posixio::errorText(err));
}

// An entry of the channel that the client may use: of the right kind, not
// a symbolic link, and owned by root or by the calling user. Anyone could
// have made the names in the shared /tmp before an instance ran, and would
// then receive the request (a device password included) and answer it.
bool trustedEntry(const struct stat& st, mode_t kind) {
    return (st.st_mode & S_IFMT) == kind && (st.st_uid == 0 || st.st_uid == geteuid());
}

wxString untrusted(const std::string& path, const char* what, const char* kind) {
    return wxString::Format(
        "The control channel's %s %s is not a %s owned by root or by you; "
        "not using it",
        what, wxString::FromUTF8(path.c_str()), kind);
}

// Checks the FIFO at `path` before anything is opened there: a failure
// (`missing` when it does not exist) when it may not be used.
Status checkFifo(const std::string& path, const char* what, const wxString& missing,
                 struct stat* seen) {
    if (lstat(path.c_str(), seen) != 0) {
        const int err = errno;
        return Failure(err == ENOENT ? missing
                                     : systemError("IPC stat failed, error %lu (%s)", err));
    }
    if (!trustedEntry(*seen, S_IFIFO))
        return Failure(untrusted(path, what, "FIFO"));
    return Status();
}

// The entry opened is the one checked (the path may have changed hands).
bool sameTrustedEntry(int fd, const struct stat& seen, mode_t kind) {
    struct stat st;
    return fstat(fd, &st) == 0 && trustedEntry(st, kind) && st.st_dev == seen.st_dev &&
           st.st_ino == seen.st_ino;
}

// An instance that stops removes its FIFOs: a request FIFO no longer in the
// file system will never be served.
bool serverGone(int requestFd) {
    struct stat st;
    return fstat(requestFd, &st) == 0 && st.st_nlink == 0;
}

wxString stoppingError() {
    return IPCServer::STOPPING_REPLY;
}

// The FIFO pair carries no client identity: two clients reading the reply
// FIFO at once could take each other's replies. So a client holds an
// exclusive lock on the request FIFO for its whole exchange. A failure
// when the lock cannot be had.
Status lockExchange(int fd) {
    const auto deadline = Clock::now() + kExchangeLockWait;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Status();
        if (errno != EWOULDBLOCK && errno != EINTR)
            return Failure("IPC server busy with another client");
        if (serverGone(fd))
            return Failure(stoppingError());
        if (Clock::now() >= deadline)
            return Failure("IPC server busy with another client");
        posixio::sleepUnlessStopped(Clock::now() + 10ms, -1);
    }
}

wxString replyOpenError(int err, int requestFd) {
    return err == ENOENT && serverGone(requestFd)
               ? stoppingError()
               : systemError("IPC client, server response open failed, error %lu (%s)", err);
}

// Opens the reply FIFO for reading, checked as the request FIFO was.
Status openReplyFifo(const std::string& path, int requestFd, UniqueFd* fd) {
    struct stat seen;
    if (lstat(path.c_str(), &seen) != 0)
        return Failure(replyOpenError(errno, requestFd));
    if (!trustedEntry(seen, S_IFIFO))
        return Failure(untrusted(path, "reply FIFO", "FIFO"));
    fd->reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd->valid())
        return Failure(replyOpenError(errno, requestFd));
    if (!sameTrustedEntry(fd->get(), seen, S_IFIFO))
        return Failure(untrusted(path, "reply FIFO", "FIFO"));
    return Status();
}

// Reads until the reply framed with our tag has come whole. Whatever comes
// before it belongs to an earlier exchange (a client that was killed while
// it waited, a script that never read its reply) and is dropped. Each reply
// the server writes ends with its close of the FIFO; after such an end
// without our reply the FIFO is opened anew, since a reader that saw the
// end would otherwise be woken without pause until the next reply.
Result<wxString> readFifoReply(const std::string& path, int requestFd, UniqueFd& fd,
                               const std::string& tag) {
    std::string buffer;
    char chunk[4096];
    auto deadline = Clock::now() + kReplyWait;
    for (;;) {
        const WaitResult wait =
            posixio::waitFor(fd.get(), POLLIN, std::min(deadline, Clock::now() + kGoneCheck));
        if (wait == WaitResult::TimedOut) {
            if (serverGone(requestFd))
                return Failure(stoppingError());
            if (Clock::now() < deadline)
                continue;
            return Failure("IPC client timeout waiting for server...");
        }
        if (wait != WaitResult::Ready)
            return Failure("IPC client unknown error");
        const ssize_t n = read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return Failure(systemError("IPC read failed, error %lu (%s)", errno));
        }
        if (n > 0) {
            buffer.append(chunk, static_cast<size_t>(n));
            // Each piece gives the server the whole wait again.
            deadline = Clock::now() + kReplyWait;
        }
        const fifoexchange::Found found = fifoexchange::findReply(buffer, tag, replyLimit);
        switch (found.scan) {
            case fifoexchange::Scan::Complete:
                return posixio::fromUtf8(found.reply);
            case fifoexchange::Scan::TooLong:
                return Failure(replyTooLongError());
            case fifoexchange::Scan::Broken:
                return Failure("Error, IPC pipe was broken before finishing read");
            case fifoexchange::Scan::NotYet:
                break;
        }
        if (n > 0) {
            buffer.erase(0, found.consumed);
            continue;
        }
        if (found.started)
            return Failure("Error, IPC pipe was broken before finishing read");
        // Someone else's reply has ended; ours is still to come.
        buffer.clear();
        if (Status reopened = openReplyFifo(path, requestFd, &fd); !reopened)
            return Failure(reopened.error());
    }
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

Result<wxString> sendIPCRequest(const wxString& request) {
    return useSocketTransport ? sendSocketRequest(request) : sendFifoRequest(request);
}

Result<wxString> sendFifoRequest(const wxString& request) {
    const PlatformInfo& info = platformInfo();
    struct stat seen;
    if (Status usable = checkFifo(info.ipcRequestPath, "request FIFO", kNotRunningError, &seen);
        !usable)
        return Failure(usable.error());
    // Without a server holding the FIFO open this fails at once (ENXIO).
    UniqueFd requestFd(
        open(info.ipcRequestPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!requestFd.valid())
        return Failure(kNoServerError);
    if (!sameTrustedEntry(requestFd.get(), seen, S_IFIFO))
        return Failure(untrusted(info.ipcRequestPath, "request FIFO", "FIFO"));
    if (Status locked = lockExchange(requestFd.get()); !locked)
        return Failure(locked.error());
    // The instance may have stopped while this client waited for the lock.
    if (serverGone(requestFd.get()))
        return Failure(stoppingError());
    // Open for reading before sending, so the server finds a reader as soon
    // as its reply is ready.
    UniqueFd responseFd;
    if (Status opened = openReplyFifo(info.ipcResponsePath, requestFd.get(), &responseFd); !opened)
        return Failure(opened.error());
    // A request is one line; the server would take anything after a line
    // feed for a second request, so only the first line is sent.
    std::string bytes = posixio::toUtf8(request);
    const size_t lineEnd = bytes.find('\n');
    if (lineEnd != std::string::npos)
        bytes.resize(lineEnd);
    const std::string tag = fifoexchange::newTag();
    bytes = fifoexchange::tagRequest(tag, bytes);
    bytes.push_back('\n');
    const int err = posixio::writeAll(requestFd.get(), bytes, Clock::now() + kReplyWait);
    if (err != 0) {
        // Nobody reads the request FIFO any more: the instance has let go
        // of it on its way out since this client opened it.
        return Failure(err == EPIPE || serverGone(requestFd.get())
                           ? stoppingError()
                           : systemError("IPC client fwrite request failed, error %lu (%s)", err));
    }
    return readFifoReply(info.ipcResponsePath, requestFd.get(), responseFd, tag);
}

const char* const CANCELLED_ERROR = "IPC request cancelled";

wxString replyTooLongError() {
    return wxString::Format("IPC reply exceeds the limit of %lu bytes",
                            static_cast<unsigned long>(replyLimit.load()));
}

void setIpcReplyLimit(size_t limit) {
    replyLimit = limit;
}

bool isNotRunningError(const wxString& error) {
    const wxString connect = wxString(kSocketConnectError).BeforeFirst('%');
    return error == kNotRunningError || error == kNoServerError || error == stoppingError() ||
           error.StartsWith(connect);
}

Result<wxString> sendSocketRequest(const wxString& request, int stopFd) {
    const auto deadline = Clock::now() + std::chrono::seconds(SOCKET_EXCHANGE_SECONDS);
    UniqueFd sock(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.valid())
        return Failure(systemError("IPC client AF_UNIX socket error %lu (%s)", errno));
    const std::string path = ipcSocketPath();
    // The folder and the socket must be root's or the user's, as the FIFOs
    // must: a socket someone else put there would take the request.
    struct stat seen;
    const std::string& folder = platformInfo().ipcSocketDir;
    if (lstat(folder.c_str(), &seen) == 0 && !trustedEntry(seen, S_IFDIR))
        return Failure(untrusted(folder, "socket folder", "folder"));
    if (lstat(path.c_str(), &seen) == 0 && !trustedEntry(seen, S_IFSOCK))
        return Failure(untrusted(path, "socket", "socket"));
    struct sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return Failure(systemError(kSocketConnectError, ENAMETOOLONG));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A server that stopped accepting (its backlog full) or reading must not
    // hold the caller without end: connect and send give up after the bound.
    struct timeval sendLimit = {SOCKET_EXCHANGE_SECONDS, 0};
    setsockopt(sock.get(), SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    if (connect(sock.get(), reinterpret_cast<const struct sockaddr*>(&address), sizeof address) !=
        0)
        return Failure(systemError(kSocketConnectError, errno));
    const std::string bytes = posixio::toUtf8(request);
    if (!sendAll(sock.get(), bytes.data(), bytes.size()))
        return Failure(systemError("IPC AF_UNIX client write error %lu (%s)", errno));
    if (!sendAll(sock.get(), &ipcmarkers::SOCKET_REQUEST_END, 1))
        return Failure(systemError("IPC AF_UNIX client writing delim error %lu (%s)", errno));
    std::string buffer;
    char chunk[4096];
    for (;;) {
        switch (posixio::waitFor(sock.get(), POLLIN, deadline, stopFd)) {
            case WaitResult::Ready:
                break;
            case WaitResult::TimedOut:
                return Failure("IPC client timeout waiting for server...");
            case WaitResult::Stopped:
                return Failure(CANCELLED_ERROR);
            case WaitResult::Failed:
                return Failure(systemError("IPC read failed, error %lu (%s)", errno));
        }
        const ssize_t n = recv(sock.get(), chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // A broken stream is no complete reply.
            return Failure(systemError("IPC read failed, error %lu (%s)", errno));
        }
        if (n == 0)
            break;
        buffer.append(chunk, static_cast<size_t>(n));
        if (buffer.size() > replyLimit)
            return Failure(replyTooLongError());
    }
    return posixio::fromUtf8(buffer);
}
