/*
 * Descriptor helpers built on poll, where an optional stop descriptor ends any wait at once.
 * waitFor and sleepUnlessStopped poll in slices of at most a minute and work out the time left
 * again on each turn. writeAll keeps one deadline across all its retries of writeNoSigpipe and its
 * waits for POLLOUT.
 */
#include "control/PosixIO.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <cstring>

namespace posixio {

namespace {
int millisUntil(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max())
        return 60000;
    // Rounds up to whole milliseconds: with 1.2 ms left this gives 2, not 1, so poll does not wake
    // just before the deadline and spin. The result is capped at 60000, and max() (no deadline)
    // gets that cap, so such waits run in one-minute slices.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now() + std::chrono::microseconds(999));
    if (left.count() <= 0)
        return 0;
    return left.count() > 60000 ? 60000 : static_cast<int>(left.count());
}
}  // namespace

WaitResult waitFor(int fd, short events, Clock::time_point deadline, int stopFd) {
    for (;;) {
        struct pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        const nfds_t count = stopFd >= 0 ? 2 : 1;
        const int timeout = millisUntil(deadline);
        const int n = ::poll(fds, count, timeout);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::Failed;
        }
        // Checked before readiness, so a stop wins even when `fd` is ready too.
        if (count == 2 && fds[1].revents != 0)
            return WaitResult::Stopped;
        if (n > 0 && fds[0].revents != 0)
            return WaitResult::Ready;
        // A zero timeout means the deadline had already passed. Otherwise poll ended early or a
        // one-minute slice ran out, and the loop polls again.
        if (timeout == 0 || Clock::now() >= deadline)
            return WaitResult::TimedOut;
    }
}

bool sleepUnlessStopped(Clock::time_point deadline, int stopFd) {
    for (;;) {
        struct pollfd fds[1] = {{stopFd, POLLIN, 0}};
        const int timeout = millisUntil(deadline);
        // With no stop descriptor, poll gets zero entries and acts only as a sleep.
        const int n = ::poll(fds, stopFd >= 0 ? 1 : 0, timeout);
        if (n > 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (timeout == 0 || Clock::now() >= deadline)
            return false;
    }
}

ssize_t writeNoSigpipe(int fd, const void* data, size_t size) {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    // A SIGPIPE already pending before the write is left alone; only one this write raises is
    // taken back.
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    const ssize_t n = ::write(fd, data, size);
    const int err = errno;
    if (n < 0 && err == EPIPE && !wasPending) {
        // Take back the SIGPIPE this write raised, so unblocking cannot deliver it.
        const struct timespec zero = {0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The signal calls may change errno, so the write's own error is put back.
    errno = err;
    return n;
}

int writeAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = writeNoSigpipe(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written, EAGAIN or EWOULDBLOCK fall through to waiting until the descriptor
        // takes more.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        switch (waitFor(fd, POLLOUT, deadline)) {
            case WaitResult::Ready:
                break;
            case WaitResult::Failed:
                return errno;
            default:
                return ETIMEDOUT;
        }
    }
    return 0;
}

wxString errorText(int err) {
    char buffer[256];
    // The GNU form returns a pointer that may or may not be the buffer.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    return wxString::FromUTF8(text);
}

wxString fromUtf8(const std::string& bytes) {
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

std::string toUtf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // A failed conversion leaves no data, which becomes the empty byte string.
    return std::string(utf8.data() ? utf8.data() : "", utf8.length());
}

}  // namespace posixio
