#include "core/Daemon.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/ProcessExitCode.h"

namespace {

constexpr char kReadyByte = 'R';
int readinessFd = -1;

// The parent's part: waits for the word (or for the pipe to close because
// the child ended) and ends the process with what it learned. _exit: the
// child owns everything the two share now, so nothing is flushed or
// cleaned up twice.
[[noreturn]] void waitForChild(pid_t child, int fd) {
    char byte = 0;
    ssize_t n;
    do {
        n = read(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1 && byte == kReadyByte)
        _exit(0);
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == child && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        _exit(WEXITSTATUS(status));
    _exit(EXIT_CODE_FAILED);
}

}  // namespace

bool Daemon::daemonize() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "Failed to create daemon (pid), %s\n", std::strerror(errno));
        return false;
    }
    // Whatever sits in the buffers now must not be written by both processes.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "Failed to create daemon (pid), %s\n", std::strerror(errno));
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid > 0) {
        close(fds[1]);
        waitForChild(pid, fds[0]);
    }
    close(fds[0]);
    readinessFd = fds[1];
    if (setsid() < 0) {
        std::fprintf(stderr, "Failed to continue daemon execute, %s\n", std::strerror(errno));
        return false;
    }
    if (chdir("/") != 0) {
        std::fprintf(stderr, "Failed to set working path in daemon, %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

void Daemon::ready() {
    if (readinessFd < 0)
        return;
    std::fflush(nullptr);
    const ssize_t ignored = write(readinessFd, &kReadyByte, 1);
    (void)ignored;
    close(readinessFd);
    readinessFd = -1;
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return;
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(null);
}
