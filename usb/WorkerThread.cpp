/*
 * Runs one body on a JoinableThread and lets its owner wait a bounded time: running_ is set before
 * the thread starts and cleared under mutex_ when body returns, with ended_ signalled, so
 * joinWithin waits on the flag instead of blocking in join.
 */
#include "usb/WorkerThread.h"

WorkerThread::~WorkerThread() {
    if (thread_.joinable())
        thread_.join();
}

bool WorkerThread::start(std::function<void()> body) {
    if (thread_.joinable())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = true;
    }
    const bool started = thread_.start([this, body = std::move(body)] {
        body();
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        ended_.notify_all();
    });
    if (!started) {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    return started;
}

bool WorkerThread::joinWithin(std::chrono::milliseconds bound) {
    if (!thread_.joinable())
        return true;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ended_.wait_for(lock, bound, [this] { return !running_; }))
            return false;
    }
    // Reached only once the flag is cleared, so join waits just for the lambda's last lines.
    thread_.join();
    return true;
}
