#pragma once
// A thread of ours, started and joined like a std::thread. Its body runs on a
// thread of the toolkit's own kind, because the toolkit keeps state for
// every thread that logs (its log target and flags) in a process-wide list
// that it frees only for threads it started: a plain thread that logs leaves
// its entry behind for good, some 1.6 KB per thread, which a connection that
// keeps reconnecting would pile up without end. The body also runs inside a
// ThreadLogScope, so its log lines are written at once (core/ThreadLog.h).
//
// Before the toolkit is initialised (a program without it) the body runs on
// a plain thread.

#include <functional>
#include <memory>
#include <thread>

class JoinableThread {
public:
    JoinableThread();
    // Joins a thread still running (its owner must have made it end).
    ~JoinableThread();
    JoinableThread(const JoinableThread&) = delete;
    JoinableThread& operator=(const JoinableThread&) = delete;

    // Starts body on a new thread; false when one is running already or the
    // system refused a new one.
    bool start(std::function<void()> body);
    // Whether a thread was started and not joined yet.
    bool joinable() const;
    // Waits for the thread to end; does nothing when none runs or when
    // called on the thread itself.
    void join();
    // Whether the calling thread is this one.
    bool isCurrent() const;

private:
    class ToolkitRunner;

    std::unique_ptr<ToolkitRunner> runner_;
    std::thread plain_;
};
