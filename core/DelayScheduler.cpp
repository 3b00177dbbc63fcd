/*
 * Runs delayed actions either on one-shot wxTimers held in a list the scheduler owns, or, with the
 * manual clock, from a list of due times that advanceClock walks. Fired timers are pruned each
 * time a timer action is scheduled, and cancelAll stops and deletes everything still held.
 */
#include "core/DelayScheduler.h"

#include <wx/timer.h>

#include <algorithm>
#include <climits>

class DelayScheduler::OneShot : public wxTimer {
public:
    explicit OneShot(std::function<void()> action) : action_(std::move(action)) {}
    bool fired() const { return fired_; }

    void Notify() override {
        if (fired_)
            return;
        // Marked only after the action, so an action that schedules again
        // never has its own timer deleted under it.
        std::function<void()> action = std::move(action_);
        action();
        fired_ = true;
    }

private:
    std::function<void()> action_;
    bool fired_ = false;
};

DelayScheduler::DelayScheduler() = default;

DelayScheduler::~DelayScheduler() {
    cancelAll();
}

void DelayScheduler::schedule(int seconds, std::function<void()> action) {
    if (manual_) {
        manualActions_.push_back({manualNow_ + std::max(seconds, 0), std::move(action)});
        return;
    }
    dropFired();
    // Seconds times the second length, clamped to int for StartOnce; for example, 3 seconds at
    // 1000 ms gives 3000, and a huge count stops at INT_MAX milliseconds.
    const long long wanted = static_cast<long long>(std::max(seconds, 0)) * secondLength_.count();
    const int milliseconds = static_cast<int>(std::min<long long>(wanted, INT_MAX));
    auto timer = std::make_unique<OneShot>(std::move(action));
    timer->StartOnce(milliseconds);
    timers_.push_back(std::move(timer));
}

void DelayScheduler::cancelAll() {
    for (auto& timer : timers_)
        timer->Stop();
    timers_.clear();
    manualActions_.clear();
}

void DelayScheduler::advanceClock(int seconds) {
    manualNow_ += std::max(seconds, 0);
    for (;;) {
        auto due = manualActions_.end();
        for (auto it = manualActions_.begin(); it != manualActions_.end(); ++it) {
            // Only a strictly earlier due time replaces the pick, so among equal due times the one
            // scheduled first runs first.
            if (it->due <= manualNow_ && (due == manualActions_.end() || it->due < due->due))
                due = it;
        }
        if (due == manualActions_.end())
            return;
        // Moved out and erased before it runs, so an action that schedules or cancels cannot
        // invalidate this iterator; the scan then restarts from the front.
        std::function<void()> action = std::move(due->action);
        manualActions_.erase(due);
        action();
    }
}

size_t DelayScheduler::pendingCount() const {
    return manualActions_.size() +
           static_cast<size_t>(std::count_if(timers_.begin(), timers_.end(),
                                             [](const auto& timer) { return !timer->fired(); }));
}

void DelayScheduler::dropFired() {
    timers_.remove_if([](const auto& timer) { return timer->fired(); });
}
