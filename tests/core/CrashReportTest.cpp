// The report of a fatal signal is written also when the signal came from a
// stack that overflowed: the handler runs on the alternate stack.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/CrashReport.h"
#include "tests/support/TempHome.h"

using namespace testing_support;

namespace {

volatile int keepGoing = 1;

// Uses up the stack a kilobyte a call until the guard page is hit.
int overflow(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (!keepGoing)
        return frame[0];
    return overflow(depth + 1) + frame[0];
}

void reportAndExit(int) {
    CrashReport::write();
    _exit(3);
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

TEST(CrashReport, AStackOverflowLeavesTheReport) {
    TempDir dir;
    const std::string response = dir.file("response.txt");
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(errors[1], STDERR_FILENO);
        close(errors[0]);
        CrashReport::prepare();
        CrashReport::setResponseFile(response);
        // A handler installed without an alternate stack of its own, as the
        // toolkit installs its handler.
        struct sigaction action = {};
        action.sa_handler = reportAndExit;
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGSEGV, SIGBUS})
            sigaction(signal, &action, nullptr);
        CrashReport::useAlternateStack();
        overflow(0);
        _exit(0);
    }
    close(errors[1]);
    const std::string stderrText = readAll(errors[0]);
    close(errors[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << stderrText;
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_NE(stderrText.find("Varnexa Manager crashed, backtrace follows..."), std::string::npos)
        << stderrText;
    EXPECT_NE(stderrText.find("Varnexa Manager backtrace complete"), std::string::npos)
        << stderrText;
    EXPECT_EQ(readFile(response),
              "Unfortunately Varnexa Manager has crashed.\n\nPlease see syslog for more "
              "information.\n");
}

}  // namespace
