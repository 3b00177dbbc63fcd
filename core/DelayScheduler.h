#pragma once
// Delayed actions of the model (auto-use delays, bind retries, port power
// on): one-shot wxTimers on the main thread, so nothing sleeps in a thread of
// its own and shut-down can cancel whatever is still waiting.

#include <chrono>
#include <functional>
#include <list>
#include <memory>

class DelayScheduler {
public:
    DelayScheduler();
    ~DelayScheduler();
    DelayScheduler(const DelayScheduler&) = delete;
    DelayScheduler& operator=(const DelayScheduler&) = delete;

    // Runs `action` on the main thread after that many seconds (a negative
    // number counts as 0). Main thread only.
    void schedule(int seconds, std::function<void()> action);

    // Drops every waiting action: none of them runs afterwards.
    void cancelAll();

    // Actions still waiting.
    size_t pendingCount() const;

    // Test seams; the program uses neither. The length of one second of
    // delay:
    void setSecondLength(std::chrono::milliseconds length) { secondLength_ = length; }
    // A clock that only advanceClock moves: actions scheduled afterwards wait
    // for it instead of a timer.
    void useManualClock() { manual_ = true; }
    // Moves the manual clock on by that many seconds and runs every action
    // that is then due, earliest first (actions they schedule included).
    void advanceClock(int seconds);

private:
    class OneShot;
    struct ManualAction {
        long long due;
        std::function<void()> action;
    };
    void dropFired();

    std::chrono::milliseconds secondLength_{1000};
    std::list<std::unique_ptr<OneShot>> timers_;
    bool manual_ = false;
    long long manualNow_ = 0;
    std::list<ManualAction> manualActions_;  // in order of scheduling
};
