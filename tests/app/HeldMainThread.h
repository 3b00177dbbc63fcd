#pragma once
// A process's main thread stopped while its other threads run on, as a
// window that has fallen far behind holds its main thread: the test traces
// that one thread (ptrace, as a debugger does) and interrupts it, and lets
// it go on release or when the object goes. The process must be the test's
// child, run by the same user; where the system refuses, error() says so.

#include <sys/types.h>

#include <string>

namespace app_test {

class HeldMainThread {
public:
    explicit HeldMainThread(pid_t pid);
    ~HeldMainThread();
    HeldMainThread(const HeldMainThread&) = delete;
    HeldMainThread& operator=(const HeldMainThread&) = delete;

    bool held() const { return held_; }
    const std::string& error() const { return error_; }
    // Lets the thread go on; the same thread that held it must call this.
    void release();

private:
    const pid_t pid_;
    bool traced_ = false;
    bool held_ = false;
    std::string error_;
};

}  // namespace app_test
