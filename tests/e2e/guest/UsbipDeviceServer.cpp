/*
 * Serves one simulated USB device over a USB/IP socket on a thread of its own. Each command header
 * is read and decoded, submits are run against the device, and RET_SUBMIT or RET_UNLINK replies
 * are written back. Transfers the device NAKs wait in pending_ and are retried after later
 * commands, in queue order per endpoint and direction. pending_ and error_ are shared with other
 * threads under mutex_, and ended_ tells them when the serving thread has stopped. The server owns
 * the socket: stop shuts it down to wake the blocked read and joins the thread, and the destructor
 * closes it.
 */
#include "tests/e2e/guest/UsbipDeviceServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace e2e {

using testing_support::UsbEndpointType;
using testing_support::UsbStatus;
using testing_support::UsbTransferResult;

namespace {

constexpr int32_t kEpipe = -EPIPE;          // a STALL, as host controllers report it
constexpr int32_t kEremoteio = -EREMOTEIO;  // short read where the URB forbade one
constexpr int32_t kEconnreset = -ECONNRESET;

// Reads exactly n bytes. 0 on success, 1 when the stream ended before the
// first byte, -1 on an error or an end in the middle (text in error).
int readExactly(int fd, uint8_t* buf, size_t n, std::string& error) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r > 0) {
            got += static_cast<size_t>(r);
            continue;
        }
        // EINTR restarts the read without losing the bytes already read.
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0 && got == 0)
            return 1;
        error = r == 0 ? "stream ended inside a message" : std::string("read: ") + strerror(errno);
        return -1;
    }
    return 0;
}

bool writeAll(int fd, const uint8_t* buf, size_t n, std::string& error) {
    size_t done = 0;
    while (done < n) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the process.
        const ssize_t w = ::send(fd, buf + done, n - done, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            error = std::string("send: ") + strerror(errno);
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

int32_t statusOf(UsbStatus s) {
    // NAK never reaches here, since tryComplete returns before replying to one; every other
    // failure is reported as a stall.
    return s == UsbStatus::Ok ? 0 : kEpipe;
}

}  // namespace

UsbipDeviceServer::UsbipDeviceServer(testing_support::SimUsbDevice& device, int socketFd)
    : device_(device), fd_(socketFd) {}

UsbipDeviceServer::~UsbipDeviceServer() {
    stop();
    if (fd_ >= 0)
        ::close(fd_);
}

void UsbipDeviceServer::start() {
    // A second start while the thread exists does nothing.
    if (thread_.joinable())
        return;
    thread_ = std::thread([this] { run(); });
}

void UsbipDeviceServer::stop() {
    // Shutdown makes the thread's blocked read end, so the join below can finish.
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
}

std::string UsbipDeviceServer::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

size_t UsbipDeviceServer::pendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
}

void UsbipDeviceServer::run() {
    std::string error;
    while (serveOne(error)) {
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // error_ is stored before ended_ is set, so a thread that sees ended_ then reads the final
        // error.
        error_ = error;
    }
    ended_.store(true);
}

bool UsbipDeviceServer::serveOne(std::string& error) {
    uint8_t raw[kUsbipHeaderSize];
    const int r = readExactly(fd_, raw, sizeof raw, error);
    // On 1 the stream ended between commands, error stays empty and the thread stops without an
    // error; -1 leaves the text in error.
    if (r != 0)
        return false;  // 1: a clean end between commands
    const UsbipHeader h = UsbipHeader::decode(raw);

    if (h.command == kUsbipCmdUnlink) {
        ++unlinks_;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only a transfer still waiting can be found; one already answered is no longer in
            // pending_.
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (it->header.seqnum == h.unlinkSeqnum) {
                    pending_.erase(it);
                    found = true;
                    break;
                }
            }
        }
        // A cancelled transfer reports ECONNRESET; one that already completed
        // (its RET_SUBMIT is on its way) is answered with 0.
        UsbipHeader reply;
        reply.command = kUsbipRetUnlink;
        // The reply carries the unlink's own seqnum, not the seqnum of the transfer it cancels.
        reply.seqnum = h.seqnum;
        reply.status = found ? kEconnreset : 0;
        return sendReply(reply, {}, error);
    }
    if (h.command != kUsbipCmdSubmit) {
        error = "unknown USB/IP command " + std::to_string(h.command);
        return false;
    }

    ++submits_;
    // The length is checked before any buffer is sized from it, so a bad header cannot force a
    // huge allocation.
    if (h.transferBufferLength > kMaxTransferLength) {
        error = "transfer length " + std::to_string(h.transferBufferLength) + " out of bounds";
        return false;
    }
    // Isochronous transfers carry descriptors; this device has no such
    // endpoint, so the kernel never sends one. Some kernels mark "none" as -1.
    if (h.numberOfPackets != 0 && h.numberOfPackets != 0xffffffffu) {
        error = "unexpected isochronous submit";
        return false;
    }
    Pending p;
    p.header = h;
    if (h.direction == kUsbipDirOut && h.transferBufferLength > 0) {
        p.outData.resize(h.transferBufferLength);
        // readExactly returns 1 without setting error when the stream ends before any byte, hence
        // the fallback text.
        if (readExactly(fd_, p.outData.data(), p.outData.size(), error) != 0) {
            if (error.empty())
                error = "stream ended before the OUT data";
            return false;
        }
    }
    // Earlier NAKed transfers go first, so that the transfers of one
    // endpoint complete in the order the kernel queued them.
    retryPending(error);
    if (!error.empty())
        return false;
    // If an earlier transfer on the same endpoint and direction is still waiting, this one is not
    // tried and queues behind it. Example: bulk IN seq 5 is pending after the retry, so seq 6 on
    // bulk IN waits even if data has arrived.
    bool queued = false;
    for (const Pending& q : pending_) {
        if (q.header.ep == h.ep && q.header.direction == h.direction)
            queued = true;
    }
    if (!queued && tryComplete(p, error)) {
        retryPending(error);  // this transfer may have made data or room for others
        return error.empty();
    }
    // An error here came from sending the reply; with none, tryComplete returned false for a NAK,
    // and the transfer is queued.
    if (!error.empty())
        return false;
    // The lock is taken for the change only, since pendingCount may be counting from another
    // thread.
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(p));
    return true;
}

// Only this thread changes pending_, so it reads the list without the lock
// and takes it for changes, which other threads may be counting.
void UsbipDeviceServer::retryPending(std::string& error) {
    bool progress = true;
    // Passes repeat while any transfer completed, because one completion can unblock others, such
    // as an OUT that gives a waiting IN its data.
    while (progress && error.empty()) {
        progress = false;
        std::vector<std::pair<uint32_t, uint32_t>> blocked;  // (ep, direction) still waiting
        for (auto it = pending_.begin(); it != pending_.end() && error.empty();) {
            const std::pair<uint32_t, uint32_t> key(it->header.ep, it->header.direction);
            bool isBlocked = false;
            for (const auto& b : blocked)
                isBlocked = isBlocked || b == key;
            // Once a transfer on a key is blocked, later ones on that key are skipped for the rest
            // of the pass. Example: with IN seq 5 and IN seq 7 both pending, 7 is not tried while
            // 5 still NAKs.
            if (!isBlocked && tryComplete(*it, error)) {
                std::lock_guard<std::mutex> lock(mutex_);
                it = pending_.erase(it);
                progress = true;
            } else {
                blocked.push_back(key);
                ++it;
            }
        }
    }
}

bool UsbipDeviceServer::tryComplete(const Pending& p, std::string& error) {
    const UsbipHeader& h = p.header;
    // Builds the USB endpoint address: the endpoint number in the low four bits, with 0x80 added
    // for IN.
    const uint8_t address =
        static_cast<uint8_t>((h.ep & 0x0f) | (h.direction == kUsbipDirIn ? 0x80 : 0x00));
    UsbTransferResult result;
    // Endpoint 0 is always treated as control, whichever direction the header gives.
    switch (h.ep == 0 ? UsbEndpointType::Control : device_.endpointType(address)) {
        case UsbEndpointType::Control:
            result = device_.control(h.setup, p.outData);
            break;
        case UsbEndpointType::Bulk:
            result = h.direction == kUsbipDirIn ? device_.bulkIn(address, h.transferBufferLength)
                                                : device_.bulkOut(address, p.outData);
            break;
        case UsbEndpointType::Interrupt:
            result = h.direction == kUsbipDirIn
                         ? device_.interruptIn(address, h.transferBufferLength)
                         : UsbTransferResult{};
            break;
        case UsbEndpointType::None:
            break;  // stays a STALL
    }
    // A NAK sends nothing and leaves the transfer for a later retry.
    if (result.status == UsbStatus::Nak)
        return false;

    UsbipHeader reply;
    reply.command = kUsbipRetSubmit;
    reply.seqnum = h.seqnum;
    reply.status = statusOf(result.status);
    std::vector<uint8_t> data;
    if (result.status == UsbStatus::Ok) {
        if (h.direction == kUsbipDirIn) {
            data = std::move(result.data);
            // The device may return more than the kernel asked for; it is cut to the requested
            // length.
            if (data.size() > h.transferBufferLength)
                data.resize(h.transferBufferLength);
            reply.actualLength = static_cast<uint32_t>(data.size());
            // With URB_SHORT_NOT_OK set, a short read is reported as -EREMOTEIO, yet the bytes
            // read are still sent with it.
            if ((h.transferFlags & kUrbShortNotOk) && data.size() < h.transferBufferLength) {
                reply.status = kEremoteio;
            }
        } else {
            // An accepted OUT reports all of its bytes as moved.
            reply.actualLength = static_cast<uint32_t>(p.outData.size());
        }
    }
    sendReply(reply, data, error);
    // True means the transfer is done, even when the reply failed to send; that failure shows only
    // in error.
    return true;
}

bool UsbipDeviceServer::sendReply(const UsbipHeader& reply, const std::vector<uint8_t>& data,
                                  std::string& error) {
    const auto header = reply.encode();
    if (!writeAll(fd_, header.data(), header.size(), error))
        return false;
    // Header and data go as two writes; an empty data part, as on every failure or OUT reply,
    // sends the header alone.
    return data.empty() || writeAll(fd_, data.data(), data.size(), error);
}

}  // namespace e2e
