#pragma once
// A window of another process pinged as a window manager pings it
// (_NET_WM_PING): the toolkit answers from its main loop, so the time a ping
// waits for its answer is the time the loop went without turning, as the
// user's desktop sees it (a desktop offers to end a program that leaves its
// pings unanswered for a few seconds). One ping at a time, from a thread of
// its own, on a connection of its own to the display.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace app_test {

class WindowPing {
public:
    // Pings the largest window on screen of process `pid` on `display`
    // (its main window, when nothing else of it is open yet), a ping every
    // `interval` once the last one was answered.
    WindowPing(const std::string& display, pid_t pid,
               std::chrono::milliseconds interval = std::chrono::milliseconds(50));
    ~WindowPing();
    WindowPing(const WindowPing&) = delete;
    WindowPing& operator=(const WindowPing&) = delete;

    // Whether the display and the window were found.
    bool ok() const { return window_ != 0; }
    // Ends the pings; a ping still unanswered counts with the time it has
    // waited so far.
    void stop();
    // The longest wait for an answer so far, and the pings answered.
    long longestWaitMs() const { return longestWaitMs_.load(); }
    long answered() const { return answered_.load(); }

private:
    void run(std::chrono::milliseconds interval);

    void* display_ = nullptr;  // the connection (an Xlib Display)
    unsigned long window_ = 0;
    std::atomic<bool> pinging_{true};
    std::atomic<long> longestWaitMs_{0};
    std::atomic<long> answered_{0};
    std::thread thread_;
};

}  // namespace app_test
