#include "control/PosixIPCServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <wx/log.h>

#include <cerrno>
#include <cstring>

#include "control/FifoExchange.h"
#include "control/FifoRequestQueue.h"
#include "control/IpcMarkers.h"
#include "control/PosixIO.h"
#include "core/PlatformInfo.h"

using posixio::Clock;
using posixio::errorText;
using posixio::WaitResult;

namespace {

using namespace std::chrono_literals;

// A FIFO request line is cut at this many bytes; the rest of the line is dropped.
constexpr size_t kMaxFifoRequest = 65534;
// A socket request may hold this many bytes before its 0x04.
constexpr size_t kMaxSocketRequest = 1048576;
// Untagged FIFO requests read ahead and waiting to be served: more than
// this, in bytes or in lines, is a burst no reader takes one by one, and is
// dropped (FifoRequestQueue).
constexpr size_t kMaxFifoWaitingBytes = 65536;
constexpr size_t kMaxFifoWaitingLines = 1024;
// Tagged FIFO requests read ahead and waiting to be served. Our client holds
// a lock on the request FIFO for its whole exchange and so sends one request
// at a time; the few more lines are those of clients killed while they
// waited. One line of the longest a request can be always fits. Beyond
// either bound the oldest lines are dropped (FifoRequestQueue).
constexpr size_t kMaxFifoWaitingTaggedBytes = 65536;
constexpr size_t kMaxFifoWaitingTaggedLines = 4;
static_assert(kMaxFifoWaitingTaggedBytes >= kMaxFifoRequest);
// How many 4 KiB reads of the request FIFO one turn of the FIFO thread makes.
constexpr int kFifoReadRounds = 16;
// A writer counts as quiet once nothing more has come for this long: a FIFO
// request without a line feed (a script that wrote and closed) is then
// complete, and a burst being dropped ends.
constexpr auto kWriterQuiet = 200ms;
// How long a reply waits for the FIFO client to open its end for reading.
// A script may open it only after writing its request; kept short so that a
// reply nobody takes is dropped soon. Our own client holds its end open from
// before it sends, so for a tagged request a missing reader means the client
// is gone; the short wait only covers its reopening after a stale reply.
constexpr auto kReplyReaderWait = 2s;
constexpr auto kTaggedReplyReaderWait = 500ms;
// How long writing one reply may take, FIFO or socket.
constexpr auto kReplyWriteTime = 5s;
// A socket client must send its whole request within this time.
constexpr auto kSocketRequestTime = 10s;
constexpr int kListenBacklog = 5;

unsigned long errNo(int err) {
    return static_cast<unsigned long>(err);
}

void logRefused(const std::string& path, const char* kind) {
    wxLogError("IPC Server: %s exists but is not %s owned by this user; refusing to use it",
               wxString::FromUTF8(path.c_str()), kind);
}

// Root and this process's own user get the whole command set; anyone else
// (the socket is 0600, so only a process that got hold of it some other
// way) may only ask whether an instance runs.
int peerAccess(int fd) {
    struct ucred cred;
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return IPCServer::ACCESS_NONE;
    return (cred.uid == 0 || cred.uid == geteuid()) ? IPCServer::ACCESS_FULL
                                                    : IPCServer::ACCESS_NONE;
}

}  // namespace

PosixIPCServer::PosixIPCServer(Application* application, bool isService)
    : IPCServer(application, isService) {}

PosixIPCServer::~PosixIPCServer() {
    stop();
}

bool PosixIPCServer::start() {
    if (started_ || stopping)
        return false;
    const PlatformInfo& info = platformInfo();
    requestPath_ = info.ipcRequestPath;
    responsePath_ = info.ipcResponsePath;
    socketDir_ = info.ipcSocketDir;
    socketPath_ = ipcSocketPath();

    stopFd_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopFd_.valid()) {
        const int err = errno;
        wxLogError("IPC Server (eventfd) failed, error %lu (%s)", errNo(err), errorText(err));
        return false;
    }
    if (!prepareFifos() || !prepareSocket()) {
        listenSocket.reset();
        requestFd_.reset();
        removeFiles();
        return false;
    }
    started_ = true;
    if (!connectionThread.start("ipc-fifo", [this] { connectionThreadRoutine(); }) ||
        !socketThread.start("ipc-socket", [this] { afLocalConnectionThreadRoutine(); })) {
        wxLogError("IPC Server threads cannot be started");
        stop();
        return false;
    }
    return true;
}

bool PosixIPCServer::prepareFifos() {
    int err = 0;
    switch (requestFifo_.prepareFifo(requestPath_, &requestFd_, &err)) {
        case OwnedPath::Outcome::Ready:
            break;
        case OwnedPath::Outcome::Refused:
            logRefused(requestPath_, "a FIFO");
            return false;
        case OwnedPath::Outcome::Failed:
            wxLogError("IPC Server (mknod server pipe %s) failed, error %lu (%s)",
                       wxString::FromUTF8(requestPath_.c_str()), errNo(err), errorText(err));
            return false;
    }
    UniqueFd probe;  // the reply FIFO is opened anew for every reply
    switch (responseFifo_.prepareFifo(responsePath_, &probe, &err)) {
        case OwnedPath::Outcome::Ready:
            return true;
        case OwnedPath::Outcome::Refused:
            logRefused(responsePath_, "a FIFO");
            return false;
        case OwnedPath::Outcome::Failed:
            wxLogError("IPC Server (mknod server response pipe %s) failed, error %lu (%s)",
                       wxString::FromUTF8(responsePath_.c_str()), errNo(err), errorText(err));
            return false;
    }
    return false;
}

bool PosixIPCServer::prepareSocket() {
    int err = 0;
    switch (socketFolder_.prepareFolder(socketDir_, &err)) {
        case OwnedPath::Outcome::Ready:
            break;
        case OwnedPath::Outcome::Refused:
            logRefused(socketDir_, "a folder");
            return false;
        case OwnedPath::Outcome::Failed:
            wxLogError("IPC Server (mkdir %s) failed, error %lu (%s)",
                       wxString::FromUTF8(socketDir_.c_str()), errNo(err), errorText(err));
            return false;
    }
    struct sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (socketPath_.size() >= sizeof address.sun_path) {
        wxLogError("IPC Server bind AF_LOCAL socket failed, error %lu (%s)", errNo(ENAMETOOLONG),
                   errorText(ENAMETOOLONG));
        return false;
    }
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);

    switch (OwnedPath::Outcome r = socketFile_.clearStaleSocket(socketPath_, &err)) {
        case OwnedPath::Outcome::Ready:
            break;
        default:
            if (r == OwnedPath::Outcome::Refused) {
                logRefused(socketPath_, "a socket");
            } else {
                wxLogError("IPC Server bind AF_LOCAL socket failed, error %lu (%s)", errNo(err),
                           errorText(err));
            }
            return false;
    }
    UniqueFd sock(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!sock.valid()) {
        err = errno;
        wxLogError("IPC Server AF_UNIX socket create failed, error %lu (%s)", errNo(err),
                   errorText(err));
        return false;
    }
    if (bind(sock.get(), reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0 ||
        socketFile_.adoptSocket(socketPath_, &err) != OwnedPath::Outcome::Ready) {
        if (err == 0)
            err = errno;
        wxLogError("IPC Server bind AF_LOCAL socket failed, error %lu (%s)", errNo(err),
                   errorText(err));
        return false;
    }
    if (listen(sock.get(), kListenBacklog) != 0) {
        err = errno;
        wxLogError("IPC Server listen AF_LOCAL socket failed, error %lu (%s)", errNo(err),
                   errorText(err));
        return false;
    }
    listenSocket = std::move(sock);
    return true;
}

void PosixIPCServer::stop() {
    IPCServer::stop();  // unbinds; requests still waiting get their error reply
    stopping = true;
    if (stopFd_.valid()) {
        const uint64_t one = 1;
        // The eventfd stays readable from now on: every poll of every thread wakes.
        (void)!write(stopFd_.get(), &one, sizeof one);
    }
    { std::lock_guard<std::mutex> lock(clientsMutex_); }
    clientsChanged_.notify_all();
    if (socketThread.joinable())
        socketThread.join();
    reapClients(true);
    if (connectionThread.joinable())
        connectionThread.join();
    listenSocket.reset();
    requestFd_.reset();
    if (started_)
        removeFiles();
    started_ = false;
}

void PosixIPCServer::removeFiles() {
    socketFile_.remove();
    socketFolder_.remove();
    requestFifo_.remove();
    responseFifo_.remove();
}

// --- FIFO pair --------------------------------------------------------------

void PosixIPCServer::connectionThreadRoutine() {
    // The request FIFO stays open read-write the whole time: a client's open
    // never fails between two requests, and stop wakes the poll below.
    FifoRequestQueue queue(kMaxFifoRequest, {kMaxFifoWaitingBytes, kMaxFifoWaitingLines},
                           {kMaxFifoWaitingTaggedBytes, kMaxFifoWaitingTaggedLines});
    std::string line;
    while (!stopping) {
        if (queue.next(&line)) {
            if (!serveFifoRequest(line))
                queue.dropBurst();
            // What came meanwhile is taken in before the next request is
            // chosen, so that a client's request goes ahead of a waiting burst.
            if (!readFifoRequests(&queue))
                break;
            continue;
        }
        const auto deadline =
            queue.waitsForQuiet() ? Clock::now() + kWriterQuiet : posixio::NO_DEADLINE;
        const WaitResult wait = posixio::waitFor(requestFd_.get(), POLLIN, deadline, stopFd_.get());
        if (wait == WaitResult::Stopped)
            break;
        if (wait == WaitResult::Failed) {
            const int err = errno;
            wxLogMessage("IPC fgets failed, error %lu (%s)", errNo(err), errorText(err));
            break;
        }
        if (wait == WaitResult::TimedOut) {
            logDroppedBursts(queue.writerQuiet());
            continue;
        }
        if (!readFifoRequests(&queue))
            break;
    }
    logDroppedBursts(queue.dropped());
}

bool PosixIPCServer::readFifoRequests(FifoRequestQueue* queue) {
    char chunk[4096];
    // Bounded, so that a writer that never stops cannot keep the thread here.
    for (int round = 0; round < kFifoReadRounds && !stopping; ++round) {
        const ssize_t n = read(requestFd_.get(), chunk, sizeof chunk);
        if (n > 0) {
            queue->add(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            const int err = errno;
            wxLogMessage("IPC fgets failed, error %lu (%s)", errNo(err), errorText(err));
            return false;
        }
        break;  // nothing more for now
    }
    return true;
}

void PosixIPCServer::logDroppedBursts(const FifoRequestQueue::Dropped& dropped) {
    if (dropped.untagged > 0) {
        wxLogWarning(
            "IPC Server dropped %lu request lines from the FIFO: their writer left the "
            "replies unread",
            static_cast<unsigned long>(dropped.untagged));
    }
    if (dropped.tagged > 0) {
        wxLogWarning(
            "IPC Server dropped %lu tagged request lines from the FIFO: more than %lu came "
            "at once",
            static_cast<unsigned long>(dropped.tagged),
            static_cast<unsigned long>(kMaxFifoWaitingTaggedLines));
    }
}

bool PosixIPCServer::serveFifoRequest(const std::string& line) {
    std::string tag;
    std::string request;
    fifoexchange::splitRequest(line, &tag, &request);
    const wxString reply = processRequest(posixio::fromUtf8(request), ACCESS_FULL);
    if (tag.empty()) {
        std::string bytes = posixio::toUtf8(reply);
        bytes.push_back(ipcmarkers::FIFO_REPLY_END);
        return writeFifoReply(bytes, kReplyReaderWait);
    }
    // Our client's reply may be lost (its client killed) without a burst.
    writeFifoReply(fifoexchange::frameReply(tag, posixio::toUtf8(reply)), kTaggedReplyReaderWait);
    return true;
}

bool PosixIPCServer::writeFifoReply(const std::string& bytes,
                                    std::chrono::milliseconds readerWait) {
    // Opening without O_NONBLOCK would wait for a reader without end.
    const auto readerDeadline = Clock::now() + readerWait;
    UniqueFd out;
    for (;;) {
        out.reset(open(responsePath_.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (out.valid())
            break;
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err != ENXIO || Clock::now() >= readerDeadline) {
            wxLogMessage("IPC Server failed to open client pipe, error %lu (%s)", errNo(err),
                         errorText(err));
            return false;
        }
        // No reader yet. Once stopping there is nobody left to wait for.
        if (posixio::sleepUnlessStopped(Clock::now() + 10ms, stopFd_.get()))
            return true;
    }
    struct stat st;
    if (fstat(out.get(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        logRefused(responsePath_, "a FIFO");
        return true;
    }
    const int err = posixio::writeAll(out.get(), bytes, Clock::now() + kReplyWriteTime);
    if (err != 0)
        wxLogMessage("IPC fwrite failed, error %lu (%s)", errNo(err), errorText(err));
    // A reader that holds the FIFO open and does not read leaves it unread too.
    return err != ETIMEDOUT;
}

// --- socket -----------------------------------------------------------------

void PosixIPCServer::afLocalConnectionThreadRoutine() {
    while (!stopping) {
        reapClients(false);
        if (!waitForClientSlot())
            break;
        const WaitResult wait =
            posixio::waitFor(listenSocket.get(), POLLIN, posixio::NO_DEADLINE, stopFd_.get());
        if (wait == WaitResult::Stopped)
            break;
        const int fd = wait == WaitResult::Ready ? accept4(listenSocket.get(), nullptr, nullptr,
                                                           SOCK_CLOEXEC | SOCK_NONBLOCK)
                                                 : -1;
        if (fd < 0) {
            const int err = errno;
            if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED) {
                continue;
            }
            wxLogMessage("IPC Server accept AF_LOCAL socket failed, error %lu (%s)", errNo(err),
                         errorText(err));
            // Out of descriptors and the like: give the system a moment.
            if (posixio::sleepUnlessStopped(Clock::now() + 100ms, stopFd_.get()))
                break;
            continue;
        }
        auto client = std::make_unique<SocketClient>();
        client->fd.reset(fd);
        SocketClient* raw = client.get();
        std::lock_guard<std::mutex> lock(clientsMutex_);
        if (!client->thread.start("ipc-client",
                                  [this, raw] { afSocketHandlerThreadRoutine(raw); })) {
            wxLogMessage("IPC Server cannot start a local client thread");
            continue;  // the client object closes the connection
        }
        clients_.push_back(std::move(client));
    }
}

int PosixIPCServer::activeSocketClients() {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    return countActiveClients();
}

int PosixIPCServer::countActiveClients() const {
    int active = 0;
    for (const auto& client : clients_) {
        if (!client->finished)
            ++active;
    }
    return active;
}

bool PosixIPCServer::waitForClientSlot() {
    std::unique_lock<std::mutex> lock(clientsMutex_);
    clientsChanged_.wait(lock,
                         [this] { return stopping || countActiveClients() < MAX_SOCKET_CLIENTS; });
    return !stopping;
}

void PosixIPCServer::reapClients(bool all) {
    std::list<std::unique_ptr<SocketClient>> ended;
    {
        std::lock_guard<std::mutex> lock(clientsMutex_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            auto next = std::next(it);
            if (all || (*it)->finished)
                ended.splice(ended.end(), clients_, it);
            it = next;
        }
    }
    for (const auto& client : ended) {
        if (client->thread.joinable())
            client->thread.join();
    }
}

void PosixIPCServer::afSocketHandlerThreadRoutine(SocketClient* client) {
    const int fd = client->fd.get();
    std::string request;
    if (receiveSocketRequest(fd, &request)) {
        const wxString reply = processRequest(posixio::fromUtf8(request), peerAccess(fd));
        const int err =
            posixio::writeAll(fd, posixio::toUtf8(reply), Clock::now() + kReplyWriteTime);
        if (err != 0) {
            wxLogMessage("Failed to write ipc local response, %lu (%s)", errNo(err),
                         errorText(err));
        }
    }
    client->fd.reset();  // the end of the stream ends the reply
    {
        std::lock_guard<std::mutex> lock(clientsMutex_);
        client->finished = true;
    }
    clientsChanged_.notify_all();
}

bool PosixIPCServer::receiveSocketRequest(int fd, std::string* request) {
    const auto deadline = Clock::now() + kSocketRequestTime;
    char chunk[4096];
    for (;;) {
        if (posixio::waitFor(fd, POLLIN, deadline, stopFd_.get()) != WaitResult::Ready) {
            return false;  // silent too long, or stopping
        }
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;  // closed before the 0x04: nothing is run
        const void* end =
            std::memchr(chunk, ipcmarkers::SOCKET_REQUEST_END, static_cast<size_t>(n));
        const size_t take = end ? static_cast<size_t>(static_cast<const char*>(end) - chunk)
                                : static_cast<size_t>(n);
        if (request->size() + take > kMaxSocketRequest)
            return false;
        request->append(chunk, take);
        if (end)
            return true;
    }
}
