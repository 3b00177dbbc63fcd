/*
 * Starts programs with fork and execv, with standard output and error sharing one pipe and
 * standard input on /dev/null. run reads that pipe until end of file or a deadline, then kills if
 * needed and reaps the child. The object form keeps the pipe open so readUntil can collect output
 * bit by bit, and kill or the destructor reaps the child.
 */
#include "tests/e2e/guest/GuestProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace e2e {

namespace {

// Starts argv with its output on a pipe; the pid, and the pipe's reading end.
pid_t spawn(const std::vector<std::string>& argv, int* outFd) {
    int pipeFds[2];
    // Both pipe ends are close-on-exec; dup2 clears that flag on the copies, so the child keeps
    // only its standard descriptors.
    if (argv.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        ::execv(args[0], args.data());
        _exit(127);
    }
    ::close(pipeFds[1]);
    // The parent's write end is closed in every case, so end of file arrives once the child's
    // copies are gone.
    if (pid < 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    *outFd = pipeFds[0];
    return pid;
}

// Reads what is there within the wait; false at the end of the output.
bool readSome(int fd, std::string* into, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    // A timeout returns true: the pipe is still open and merely quiet.
    if (::poll(&p, 1, waitMs) <= 0)
        return true;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into->append(buffer, static_cast<size_t>(n));
        return true;
    }
    // n == 0 is end of file; EINTR counts as still open; any other read error ends the reading
    // like end of file.
    return n < 0 && errno == EINTR;
}

}  // namespace

GuestProcess::Result GuestProcess::run(const std::vector<std::string>& argv,
                                       std::chrono::milliseconds deadline) {
    Result result;
    int fd = -1;
    const pid_t pid = spawn(argv, &fd);
    if (pid < 0)
        return result;
    const auto until = std::chrono::steady_clock::now() + deadline;
    bool open = true;
    // Each pass waits at most 50 ms, so the deadline is checked at least that often.
    while (open && std::chrono::steady_clock::now() < until)
        open = readSome(fd, &result.output, 50);
    ::close(fd);
    // The child is killed only when no end of file came by the deadline, and it is reaped in both
    // cases.
    if (open)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.ended = !open;
    // exitCode stays -1 when the child was ended by a signal, including the kill above.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

GuestProcess::GuestProcess(const std::vector<std::string>& argv) {
    pid_ = spawn(argv, &outFd_);
}

GuestProcess::~GuestProcess() {
    kill(SIGKILL);
    if (outFd_ >= 0)
        ::close(outFd_);
}

bool GuestProcess::readUntil(const std::string& text, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // Text already collected is found even after the pipe has closed.
        if (output_.find(text) != std::string::npos)
            return true;
        if (outFd_ < 0 || std::chrono::steady_clock::now() >= until)
            return false;
        // At end of file the pipe closes and outFd_ becomes -1; the loop then returns false unless
        // the text is already in output_.
        if (!readSome(outFd_, &output_, 50)) {
            ::close(outFd_);
            outFd_ = -1;
        }
    }
}

void GuestProcess::kill(int signal) {
    if (pid_ <= 0)
        return;
    ::kill(pid_, signal);
    // waitpid blocks until the child ends; with a signal that does not end it, this call does not
    // return.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Clearing pid_ makes later calls, the destructor's included, do nothing.
    pid_ = -1;
}

}  // namespace e2e
