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

    // The length of one second of delay. Tests shorten it; the program
    // never changes it.
    void setSecondLength(std::chrono::milliseconds length) { secondLength_ = length; }

private:
    class OneShot;
    void dropFired();

    std::chrono::milliseconds secondLength_{1000};
    std::list<std::unique_ptr<OneShot>> timers_;
};
