/*
 * Keeps the pass and fail tallies and prints one flushed line per check, then derives the exit
 * status from them. waitFor is a plain polling loop that the guest programs use to wait for
 * asynchronous kernel states.
 */
#include "tests/e2e/guest/GuestChecks.h"

#include <cstdio>
#include <thread>

namespace e2e {

bool GuestChecks::check(bool ok, const std::string& name, const std::string& detail) {
    if (ok) {
        ++passed_;
        std::printf("ok - %s\n", name.c_str());
    } else {
        ++failed_;
        std::printf("FAILED - %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
    // Flushing after each line keeps the output complete even if the process is killed before
    // finish.
    std::fflush(stdout);
    return ok;
}

int GuestChecks::finish() const {
    std::printf("%d passed, %d failed\n", passed_, failed_);
    std::fflush(stdout);
    // A run with no passing checks also returns 1, so a program that checked nothing does not
    // count as passing.
    return failed_ == 0 && passed_ > 0 ? 0 : 1;
}

bool GuestChecks::waitFor(const std::function<bool()>& condition,
                          std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // The condition is tested before the clock, so a condition that already holds returns at
        // once, and even a zero deadline gets one test.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // Polls every 20 ms; a deadline is therefore overshot by at most one sleep plus one call
        // of the condition.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace e2e
