#include "usb/WorkerThread.h"

#include <system_error>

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
    try {
        thread_ = std::thread([this, body = std::move(body)] {
            body();
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = false;
            ended_.notify_all();
        });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        return false;
    }
    return true;
}

bool WorkerThread::joinWithin(std::chrono::milliseconds bound) {
    if (!thread_.joinable())
        return true;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ended_.wait_for(lock, bound, [this] { return !running_; }))
            return false;
    }
    thread_.join();
    return true;
}
