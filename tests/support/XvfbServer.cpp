#include "tests/support/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace testing_support {

namespace {
const char* const kXvfb = "/usr/bin/Xvfb";
constexpr int kDisplayFd = 3;
// Starting a server takes well under a second; this is generous.
constexpr int kStartDeadlineMs = 30000;
}  // namespace

bool XvfbServer::available() {
    return access(kXvfb, X_OK) == 0;
}

XvfbServer::XvfbServer() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    const int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
    // Without GLX the server starts in about half the time: it need not
    // load the software OpenGL driver, which nothing here draws with.
    // -noreset: by default the server resets itself whenever its last client
    // leaves, and drops every client that is still in its connection
    // handshake then. A test's clients come and go (a probe that opens and
    // closes the display, xdotool, the window, a window manager): one that
    // connects as another leaves is turned away now and then, most often
    // when every core is busy and a handshake takes long.
    const char* argv[] = {kXvfb, "-displayfd", "3",       "-nolisten", "tcp",         "-extension",
                          "GLX", "-noreset",   "-screen", "0",         "1024x768x24", nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // A test that crashes or is killed by its time-out never reaches the
        // destructor: the server must not outlive it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        dup2(nullFd, STDIN_FILENO);
        dup2(nullFd, STDOUT_FILENO);
        dup2(nullFd, STDERR_FILENO);
        // dup2 onto itself would keep the close-on-exec flag.
        if (fds[1] == kDisplayFd) {
            fcntl(kDisplayFd, F_SETFD, 0);
        } else {
            dup2(fds[1], kDisplayFd);
        }
        execv(kXvfb, const_cast<char* const*>(argv));
        _exit(127);
    }
    close(fds[1]);
    close(nullFd);
    // The server writes the display number and a line break once it accepts
    // connections.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartDeadlineMs);
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
        struct pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c;
        if (read(fds[0], &c, 1) != 1)
            break;
        if (c == '\n') {
            display_ = ":" + number;
            break;
        }
        number += c;
    }
    close(fds[0]);
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace testing_support
