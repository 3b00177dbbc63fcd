/*
 * Starts a client in a sandbox and watches it under load. ClientWatch's thread samples the
 * resident size and times a "VERSION" answer through askTimed each interval. It keeps the maxima
 * in atomics that the test may read while the thread runs or after stop, which the destructor also
 * calls.
 */
#include "tests/app/ClientWatch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/Product.h"

using namespace testing_support;

namespace app_test {

pid_t startClient(VnxSandbox& sandbox, const std::string& display) {
    if (display.empty())
        return sandbox.startDaemon() ? sandbox.daemonPid() : -1;
    RunOptions options;
    options.display = display;
    const pid_t pid = sandbox.spawn({}, options);
    return sandbox.waitForChannel() ? pid : -1;
}

TimedAnswer askTimed(const SandboxChannel& channel, const std::string& question,
                     std::chrono::milliseconds deadline) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point asked = Clock::now();
    std::string answer;
    // Asks at least once. rfind at position 0 tests for the prefix, so only the channel's own
    // timeout text repeats the question, and ms counts every attempt.
    do {
        answer = channel.ask(question);
    } while (answer.rfind("(no reply: IPC client timeout", 0) == 0 &&
             Clock::now() - asked < deadline);
    return TimedAnswer{
        answer,
        static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count())};
}

ClientWatch::ClientWatch(pid_t pid, const SandboxChannel& channel,
                         std::chrono::milliseconds interval)
    : peakKiB_(residentKiB(pid)) {
    thread_ = std::thread([this, pid, &channel, interval] {
        while (sampling_) {
            peakKiB_ = std::max(peakKiB_.load(), residentKiB(pid));
            const TimedAnswer answer = askTimed(channel, "VERSION", kAnswerDeadline);
            EXPECT_EQ(answer.text, std::string(CLIENT_VERSION));
            slowestAnswerMs_ = std::max(slowestAnswerMs_.load(), answer.ms);
            std::this_thread::sleep_for(interval);
        }
    });
}

ClientWatch::~ClientWatch() {
    stop();
}

void ClientWatch::stop() {
    // Cleared before the join, so the loop ends after its current sleep.
    sampling_ = false;
    if (thread_.joinable())
        thread_.join();
}

}  // namespace app_test
