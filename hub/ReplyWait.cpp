#include "hub/ReplyWait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "hub/ProtocolMsg.h"

namespace {

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               SpinBudget::Clock::now().time_since_epoch())
        .count();
}

}  // namespace

ReplyWait::ReplyWait() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ReplyWait::~ReplyWait() {
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool ReplyWait::isTransferRequest(uint8_t type) {
    switch (type) {
        case MSG_CONTROL_REQUEST:
        case MSG_BULK_INT_REQUEST:
        case MSG_CLEAR_HALT:
        case MSG_CANCEL_ENDPOINT:
        case MSG_ISO_REQUEST:
        case MSG_ISO_REQUEST_V2:
            return true;
        default:
            return false;
    }
}

bool ReplyWait::isTransferReply(uint8_t type) {
    switch (type) {
        case MSG_CONTROL_ACK:
        case MSG_BULK_INT_ACK:
        case MSG_DRIVER_REPLY_24:
        case MSG_DRIVER_REPLY_26:
        case MSG_CLEAR_HALT_ACK:
        case MSG_DRIVER_REPLY_32:
        case MSG_CANCEL_ENDPOINT_ACK:
        case MSG_DRIVER_REPLY_35:
        case MSG_DRIVER_REPLY_37:
        case MSG_ISO_ACK:
        case MSG_DRIVER_REPLY_62:
        case MSG_ISO_ACK_COMPACT:
            return true;
        default:
            return false;
    }
}

void ReplyWait::expectReply() {
    lastRequestNs_.store(nowNs(), std::memory_order_relaxed);
    outstanding_.fetch_add(1);
    // The reader marks itself asleep before it looks at outstanding_ a last
    // time, and the sender counted before it looks at the mark: one of the
    // two sees the other.
    if (budget_.bound().count() > 0)
        wakeReader();
}

void ReplyWait::lookAgain() {
    lookAgain_.store(true);
    wakeReader();
}

void ReplyWait::wakeReader() {
    // Only the first of several wakes it.
    if (wakeFd_ >= 0 && sleeping_.exchange(false)) {
        const uint64_t one = 1;
        if (::write(wakeFd_, &one, sizeof one) < 0) {
            // The counter cannot be full.
        }
    }
}

void ReplyWait::replyReceived() {
    // A reply without a request of ours (a hub's own, or one counted before
    // the link's start) must not make the count negative.
    int n = outstanding_.load();
    while (n > 0 && !outstanding_.compare_exchange_weak(n, n - 1)) {
    }
    budget_.took(
        std::chrono::nanoseconds(nowNs() - lastRequestNs_.load(std::memory_order_relaxed)));
}

void ReplyWait::drainWake() {
    uint64_t count = 0;
    while (::read(wakeFd_, &count, sizeof count) > 0) {
    }
}

int ReplyWait::spin(int fd, int64_t deadlineNs) {
    const std::chrono::nanoseconds bound = budget_.bound();
    if (bound.count() == 0)
        return 0;
    int64_t end = nowNs() + bound.count();
    if (deadlineNs >= 0 && deadlineNs < end)
        end = deadlineNs;
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, 0);
        if (r > 0 || (r < 0 && errno != EINTR))
            return r;
        if (nowNs() >= end) {
            // Polled in vain (a slower hub, or a busy machine where the
            // hub's thread waits for the CPU this one holds): no more
            // polling until replies come quickly again.
            budget_.missed();
            return 0;
        }
        SpinBudget::relax();
    }
}

int ReplyWait::waitReadable(int fd, int timeoutMs) {
    const int64_t deadlineNs = timeoutMs < 0 ? -1 : nowNs() + int64_t{timeoutMs} * 1000000;
    bool spun = false;
    for (;;) {
        if (lookAgain_.exchange(false))
            return 1;
        if (!spun && outstanding_.load() > 0) {
            const int r = spin(fd, deadlineNs);
            if (r != 0)
                return r;
            spun = true;
        }
        sleeping_.store(true);
        if (lookAgain_.load()) {
            sleeping_.store(false);
            continue;
        }
        if (!spun && outstanding_.load() > 0 && budget_.bound().count() > 0) {
            // A request went out just now: poll for its reply instead.
            sleeping_.store(false);
            continue;
        }
        int waitMs = -1;
        if (deadlineNs >= 0) {
            const int64_t left = deadlineNs - nowNs();
            if (left <= 0) {
                sleeping_.store(false);
                return 0;
            }
            waitMs = static_cast<int>((left + 999999) / 1000000);
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int r = ::poll(p, wakeFd_ >= 0 ? 2 : 1, waitMs);
        const int savedErrno = errno;
        sleeping_.store(false);
        if (r < 0 && savedErrno == EINTR)
            continue;
        if (wakeFd_ >= 0 && p[1].revents != 0)
            drainWake();
        if (r <= 0) {
            errno = savedErrno;
            return r;
        }
        if (p[0].revents != 0)
            return 1;
        // Woken to look again, or for a request that went out: then poll
        // for its reply.
        spun = false;
    }
}
