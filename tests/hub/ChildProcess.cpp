/*
 * Starts a program with its standard input and output on pipes, reads that output under a deadline
 * and ends the process on request. The constructor leaves pid at -1 when the pipes or the spawn
 * fail, and the destructor kills and reaps any process still running and closes the pipe ends kept
 * here.
 */
#include "tests/hub/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hub_test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int in[2];
    int out[2];
    // A failure here or at the second pipe leaves pid and both descriptors at -1.
    if (pipe2(in, O_CLOEXEC) != 0)
        return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipes carry O_CLOEXEC, so the child keeps only the two ends duplicated onto its
    // standard input and output.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    // The child's ends are closed in this process so that the child's exit shows up here as end of
    // output, with read returning 0.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdinFd = in[1];
    stdoutFd = out[0];
}

ChildProcess::~ChildProcess() {
    if (pid > 0)
        stop(SIGKILL);
    if (stdinFd >= 0)
        ::close(stdinFd);
    if (stdoutFd >= 0)
        ::close(stdoutFd);
}

std::string ChildProcess::read(size_t n, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::string out;
    while (out.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        pollfd p{stdoutFd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char buffer[4096];
        // Never asks for more than is still missing, so bytes past n stay in the pipe; for n =
        // 10000 the reads ask for 4096, 4096 and then 1808.
        const size_t want = n - out.size() < sizeof buffer ? n - out.size() : sizeof buffer;
        const ssize_t r = ::read(stdoutFd, buffer, want);
        if (r <= 0)
            break;
        out.append(buffer, static_cast<size_t>(r));
    }
    return out;
}

std::string ChildProcess::readLine(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // One byte at a time, so nothing after the newline is taken from the pipe; a line cut off
        // by the deadline or by end of output is dropped.
        const std::string c = read(1, left);
        if (c.empty())
            return std::string();
        if (c == "\n")
            return line;
        line += c;
    }
}

bool ChildProcess::sendSignal(int signal) {
    return pid > 0 && kill(pid, signal) == 0;
}

int ChildProcess::stop(int signal) {
    if (pid <= 0)
        return -1;
    kill(pid, signal);
    int status = 0;
    const pid_t r = waitpid(pid, &status, 0);
    // Cleared so the destructor does not signal or wait for the same process again.
    pid = -1;
    return r > 0 ? status : -1;
}

}  // namespace hub_test
