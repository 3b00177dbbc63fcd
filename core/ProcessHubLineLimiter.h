#pragma once
// The process's HubLineLimiter while the application runs: start makes it
// the limiter every hub line goes through (LogHubLine.h) and writes the
// count lines of ended periods from a timer on the main thread, so a count
// is written even when the flood that made it has stopped; stop writes the
// counts of every period, before the log target goes, and lets go of it.

#include <memory>

#include "core/HubLineLimiter.h"

class wxTimer;

class ProcessHubLineLimiter {
public:
    ProcessHubLineLimiter();
    ~ProcessHubLineLimiter();
    ProcessHubLineLimiter(const ProcessHubLineLimiter&) = delete;
    ProcessHubLineLimiter& operator=(const ProcessHubLineLimiter&) = delete;

    // Main thread, before any hub connection starts.
    void start();
    // Main thread, once no hub connection runs any more. Again is harmless.
    void stop();

    // Test seam for runs of the executable, which the program never sets:
    // the environment variable of this name, when it holds a number, makes
    // the period that many milliseconds instead of HubLineLimiter::kPeriod,
    // so a test sees count lines without waiting a minute.
    static const char* const kPeriodVariable;

private:
    HubLineLimiter limiter_;
    std::unique_ptr<wxTimer> timer_;
    bool started_ = false;
};
