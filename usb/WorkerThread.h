#pragma once
// A thread of the driver that can be joined with a bound: its owner first
// makes it end (shuts its socket down, queues its end marker), then waits a
// bounded time for it, and learns whether it ended. A thread that did not
// end in time is waited for without bound when the object goes, since no
// thread may outlive what it works on. The thread is a JoinableThread, so
// its log lines are written at once and the toolkit's state for it is freed
// when it ends.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/JoinableThread.h"

class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs body on a new thread; false when one is already running or none
    // could be made.
    bool start(std::function<void()> body);
    // True when the thread has ended (or never ran) within the bound; it is
    // then joined.
    bool joinWithin(std::chrono::milliseconds bound);
    bool started() const { return thread_.joinable(); }

private:
    JoinableThread thread_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;
};
