#include "core/SigtermWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {
// The write end the handler uses; -1 while no watcher is installed.
std::atomic<int> signalWriteFd{-1};

constexpr char kSigtermByte = 'T';
constexpr char kStopByte = 'S';
}  // namespace

void SigtermWatcher::handleSignal(int) {
    const int savedErrno = errno;
    const int fd = signalWriteFd.load();
    if (fd >= 0) {
        // A full pipe already holds a request; losing this byte loses nothing.
        const ssize_t ignored = write(fd, &kSigtermByte, 1);
        (void)ignored;
    }
    errno = savedErrno;
}

SigtermWatcher::SigtermWatcher() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    // The handler must never block on a full pipe.
    fcntl(writeFd_, F_SETFL, fcntl(writeFd_, F_GETFL) | O_NONBLOCK);
    signalWriteFd.store(writeFd_);

    struct sigaction action = {};
    action.sa_handler = &SigtermWatcher::handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = sigaction(SIGTERM, &action, &previous_) == 0;
}

SigtermWatcher::~SigtermWatcher() {
    stop();
    if (installed_)
        sigaction(SIGTERM, &previous_, nullptr);
    int expected = writeFd_;
    signalWriteFd.compare_exchange_strong(expected, -1);
    if (readFd_ >= 0)
        close(readFd_);
    if (writeFd_ >= 0)
        close(writeFd_);
}

bool SigtermWatcher::start(std::function<void()> onSigterm) {
    if (readFd_ < 0 || thread_.joinable())
        return false;
    onSigterm_ = std::move(onSigterm);
    return thread_.start("sigterm-watch", [this] { watch(); });
}

void SigtermWatcher::stop() {
    if (!thread_.joinable())
        return;
    stopping_ = true;
    // Wakes the thread; should the pipe be full, the thread is awake anyway
    // and sees the flag after its next read.
    const ssize_t ignored = write(writeFd_, &kStopByte, 1);
    (void)ignored;
    thread_.join();
}

void SigtermWatcher::watch() {
    char bytes[64];
    while (!stopping_) {
        struct pollfd p = {readFd_, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR)
            return;
        const ssize_t n = read(readFd_, bytes, sizeof bytes);
        if (n <= 0)
            continue;
        bool caught = false;
        for (ssize_t i = 0; i < n; ++i)
            caught = caught || bytes[i] == kSigtermByte;
        if (stopping_)
            return;
        if (caught && onSigterm_)
            onSigterm_();
    }
}
