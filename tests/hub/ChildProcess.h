#pragma once
// A program run by a test with its standard input and output on pipes (no
// shell: the arguments go to the program as they are). Killed and reaped
// when the object ends.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/WaitUntil.h"

namespace hub_test {

class ChildProcess {
public:
    // Runs argv[0] (looked up on PATH); running() tells whether it started.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return pid > 0; }
    int input() const { return stdinFd; }
    int output() const { return stdoutFd; }
    // Exactly n bytes of its output, or fewer when the deadline passes or
    // the output ends.
    std::string read(size_t n,
                     std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);
    // One line of its output without the newline ("" after the deadline).
    std::string readLine(std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);
    // Sends the signal and returns the exit status (waitpid form), -1 on failure.
    int stop(int signal);
    // Sends the signal and goes on; false when there is no process.
    bool sendSignal(int signal);

private:
    pid_t pid = -1;
    int stdinFd = -1;
    int stdoutFd = -1;
};

}  // namespace hub_test
