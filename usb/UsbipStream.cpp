#include "usb/UsbipStream.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Closed sockets: the device was detached and the kernel let go of it.
bool quietError(int error) {
    return error == EBADF || error == EPIPE;
}

}  // namespace

UsbipStream::UsbipStream(int fd) : fd_(fd) {}

UsbipStream::~UsbipStream() {
    shutdown();
    writer_.joinWithin(std::chrono::hours(1));
    ::close(fd_);
}

bool UsbipStream::start() {
    return writer_.start("usbip-writer", [this] { writerThreadRoutine(); });
}

UsbipStream::ReadResult UsbipStream::readExactly(uint8_t* buffer, uint64_t size, int* error,
                                                 const std::function<bool()>& commandDue) {
    return receive(buffer, size, error, commandDue, false);
}

UsbipStream::ReadResult UsbipStream::peekExactly(uint8_t* buffer, uint64_t size, int* error,
                                                 const std::function<bool()>& commandDue) {
    return receive(buffer, size, error, commandDue, true);
}

UsbipStream::ReadResult UsbipStream::readExactlyAfter(uint64_t skip, uint8_t* buffer, uint64_t size,
                                                      int* error) {
    if (skip > kMaxSkip) {
        if (!discard(skip)) {
            *error = errno;
            return ReadResult::Failed;
        }
        skip = 0;
    }
    return receive(buffer, size, error, {}, false, skip);
}

bool UsbipStream::discard(uint64_t size) {
    uint8_t scratch[256];
    while (size > 0) {
        const size_t part = size < sizeof scratch ? static_cast<size_t>(size) : sizeof scratch;
        const ssize_t n = ::recv(fd_, scratch, part, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        size -= static_cast<uint64_t>(n);
    }
    return true;
}

UsbipStream::ReadResult UsbipStream::receive(uint8_t* buffer, uint64_t size, int* error,
                                             const std::function<bool()>& commandDue, bool peek,
                                             uint64_t skip) {
    uint64_t got = 0;
    uint8_t skipped[kMaxSkip];
    *error = 0;
    const bool due = commandDue && commandDue();
    // A command that is not due is most likely not there yet: sleep first.
    // The thread sleeps in poll, not in a blocking read: the kernel taking
    // an answer off the socket wakes a blocked reader of the socket for
    // nothing (the room it made), and poll is only woken for input.
    bool sleepFirst = commandDue && !due;
    bool polled = false;
    // Set while a read found nothing although a command was due: how long
    // it took to come teaches the budget.
    std::optional<SpinBudget::Clock::time_point> dueSince;
    const int flags = MSG_DONTWAIT | (peek ? MSG_PEEK : 0);
    while (got < size || skip > 0) {
        if (sleepFirst && !waitForInput()) {
            *error = errno;
            return ReadResult::Failed;
        }
        sleepFirst = false;
        ssize_t n;
        if (skip > 0) {
            iovec parts[2] = {{skipped, static_cast<size_t>(skip)},
                              {buffer + got, static_cast<size_t>(size - got)}};
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = 2;
            n = ::recvmsg(fd_, &message, flags);
            if (n > 0) {
                const uint64_t taken = std::min<uint64_t>(skip, static_cast<uint64_t>(n));
                skip -= taken;
                n -= static_cast<ssize_t>(taken);
                if (n == 0)
                    continue;
            }
        } else {
            n = ::recv(fd_, buffer + got, static_cast<size_t>(size - got), flags);
        }
        if (n > 0) {
            if (dueSince) {
                readBudget_.took(SpinBudget::Clock::now() - *dueSince);
                dueSince.reset();
            }
            // A peek sees what is there: the rest may never come without
            // taking this first (the socket's room), so it does not wait.
            if (peek)
                return static_cast<uint64_t>(n) == size ? ReadResult::Complete : ReadResult::Short;
            got += static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (due && !polled) {
                dueSince = SpinBudget::Clock::now();
                pollWhileDue(commandDue);
                polled = true;
            } else {
                sleepFirst = true;
            }
            continue;
        }
        if (n < 0) {
            *error = errno;
            return ReadResult::Failed;
        }
        return got == 0 ? ReadResult::Ended : ReadResult::Partial;
    }
    return ReadResult::Complete;
}

bool UsbipStream::waitForInput() {
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, -1);
        if (r >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void UsbipStream::pollWhileDue(const std::function<bool()>& commandDue) {
    const auto bound = readBudget_.bound();
    if (bound.count() == 0)
        return;
    const auto end = SpinBudget::Clock::now() + bound;
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, 0);
        if (r > 0 || (r < 0 && errno != EINTR) || !commandDue())
            return;
        if (SpinBudget::Clock::now() >= end) {
            readBudget_.missed();
            return;
        }
        SpinBudget::relax();
    }
}

bool UsbipStream::send(UsbipOutput output) {
    Placed placed = place(std::move(output));
    if (!placed.toWrite)
        return placed.accepted;
    return writePlaced(std::move(*placed.toWrite));
}

UsbipStream::Placed UsbipStream::place(UsbipOutput output) {
    Placed placed;
    std::lock_guard<std::mutex> lock(mutex_);
    if (shutDown_)
        return placed;
    placed.accepted = true;
    if (writing_ || !queue_.empty()) {
        queue_.push_back(std::move(output));
        // Whoever writes now goes on with the queue (the writer) or
        // wakes the writer for it (a sender).
        if (!writing_)
            queued_.notify_one();
        return placed;
    }
    // Written by the sender: waking the writer for it would cost a thread
    // switch on every transfer.
    writing_ = true;
    placed.toWrite = std::move(output);
    return placed;
}

bool UsbipStream::writePlaced(UsbipOutput output) {
    uint64_t sent = 0;
    const WriteResult result = writeOutput(output, &sent, false);
    if (result == WriteResult::Failed) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            writing_ = false;
        }
        shutdown();
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    writing_ = false;
    if (shutDown_)
        return result == WriteResult::Written;
    if (result == WriteResult::WouldBlock) {
        // The rest goes first: what was queued meanwhile comes after it.
        queue_.push_front(std::move(output));
        frontSent_ = sent;
    }
    if (!queue_.empty())
        queued_.notify_one();
    return true;
}

void UsbipStream::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shutDown_)
            return;
        shutDown_ = true;
        queue_.clear();
    }
    ::shutdown(fd_, SHUT_RDWR);
    queued_.notify_all();
}

bool UsbipStream::isShutDown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shutDown_;
}

void UsbipStream::writerThreadRoutine() {
    for (;;) {
        UsbipOutput output;
        uint64_t sent = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait(lock, [this] { return shutDown_ || (!queue_.empty() && !writing_); });
            if (shutDown_)
                return;
            output = std::move(queue_.front());
            queue_.pop_front();
            sent = frontSent_;
            frontSent_ = 0;
            writing_ = true;
        }
        const bool written = writeOutput(output, &sent, true) == WriteResult::Written;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            writing_ = false;
        }
        if (!written) {
            shutdown();
            return;
        }
    }
}

namespace {

// Drops the first `skip` bytes of parts[first...]; returns the new first.
size_t skipBytes(std::vector<iovec>& parts, size_t first, uint64_t skip) {
    while (first < parts.size() && skip >= parts[first].iov_len) {
        skip -= parts[first].iov_len;
        ++first;
    }
    if (skip > 0) {
        parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + skip;
        parts[first].iov_len -= skip;
    }
    return first;
}

}  // namespace

UsbipStream::WriteResult UsbipStream::writeOutput(const UsbipOutput& output, uint64_t* sent,
                                                  bool waitForKernel) {
    std::vector<iovec> parts;
    parts.reserve(output.dataRanges.size() + 2);
    parts.push_back({const_cast<uint8_t*>(output.header.data()), output.header.size()});
    for (const auto& range : output.dataRanges) {
        // Whoever made the answer checked its ranges; a range outside the
        // message would send memory that is not ours.
        if (!msgHas(output.source.get(), range.first, range.second))
            return WriteResult::Failed;
        if (range.second > 0)
            parts.push_back(
                {const_cast<uint8_t*>(msgBytes(output.source.get())) + range.first, range.second});
    }
    if (!output.trailer.empty())
        parts.push_back({const_cast<uint8_t*>(output.trailer.data()), output.trailer.size()});

    size_t first = skipBytes(parts, 0, *sent);
    const int flags = MSG_NOSIGNAL | (waitForKernel ? 0 : MSG_DONTWAIT);
    while (first < parts.size()) {
        msghdr message{};
        message.msg_iov = parts.data() + first;
        message.msg_iovlen = std::min<size_t>(parts.size() - first, IOV_MAX);
        const ssize_t n = ::sendmsg(fd_, &message, flags);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && !waitForKernel && (errno == EAGAIN || errno == EWOULDBLOCK))
            return WriteResult::WouldBlock;
        if (n <= 0) {
            const int error = n < 0 ? errno : 0;
            if (!quietError(error) && !isShutDown()) {
                wxLogError("Send %s to vhci_hcd failed, error %lu (%s)", output.what,
                           static_cast<unsigned long>(error), std::strerror(error));
            }
            return WriteResult::Failed;
        }
        // Step over what went out; a part written in half is resumed.
        *sent += static_cast<uint64_t>(n);
        first = skipBytes(parts, first, static_cast<uint64_t>(n));
    }
    return WriteResult::Written;
}
