#pragma once
// A thread of ours: every component that starts a thread starts it here. It
// is started with a name that the system shows (`top -H`, /proc), joined
// like a std::thread, or joined with a bound: its owner first makes it end
// (shuts its socket down, queues its end marker), then waits a bounded time
// and learns whether it ended. Its body runs on a
// thread of the toolkit's own kind, because the toolkit keeps state for
// every thread that logs (its log target and flags) in a process-wide list
// that it frees only for threads it started: a plain thread that logs leaves
// its entry behind for good, some 1.6 KB per thread, which a connection that
// keeps reconnecting would pile up without end. The body also runs inside a
// ThreadLogScope, so its log lines are written at once (core/ThreadLog.h).
//
// Before the toolkit is initialised (a program without it) the body runs on
// a plain thread.
//
// Each thread has a stack of kStackBytes rather than the system's 8 MiB,
// and takes room in a thread budget while its body runs (ThreadBudget.h): a
// start is refused, like one the system refuses, once the budget is spent.
// A body that ends by an exception gives its room back and lets its joiner
// go all the same; the exception is logged and goes on to the toolkit,
// which ends that thread (JoinableThread.cpp says why).

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/SanitizedHeap.h"

class ThreadBudget;

class JoinableThread {
public:
    // The stack of every thread of ours. Each reserves its stack in the
    // address space whether it uses it or not, and the system's default of
    // 8 MiB a thread let a few hundred hubs' threads take gigabytes of it.
    // The deepest of ours (a TLS handshake, a USB device's requests, the
    // multicast-DNS stack, a log line) used under 32 KiB in the sanitized
    // build, whose frames are the larger; the sanitizers get four times the
    // room of a plain build.
    static constexpr std::size_t kStackBytes =
        VNX_SANITIZED_HEAP ? std::size_t{1} << 20 : std::size_t{256} << 10;

    JoinableThread();
    // Joins a thread still running (its owner must have made it end).
    ~JoinableThread();
    JoinableThread(const JoinableThread&) = delete;
    JoinableThread& operator=(const JoinableThread&) = delete;

    // Starts body on a new thread called `name` (the system keeps its first
    // 15 characters), taking room in `budget` (null: the process's) while it
    // runs; false when one is running already, the budget is spent or the
    // system refused a new one.
    bool start(const char* name, std::function<void()> body,
               std::shared_ptr<ThreadBudget> budget = nullptr);
    // As start, and a refusal is logged as "Cannot start the <what> thread"
    // (the caller then carries on without that thread).
    bool startOrLog(const char* name, const char* what, std::function<void()> body,
                    std::shared_ptr<ThreadBudget> budget = nullptr);
    // Whether a thread was started and not joined yet.
    bool joinable() const;
    // Waits for the thread to end; does nothing when none runs or when
    // called on the thread itself.
    void join();
    // True when the thread has ended (or never ran) within `bound`; it is
    // then joined. Otherwise it stays running and joinable (the destructor
    // still waits for it: no thread may outlive what it works on).
    bool joinWithin(std::chrono::milliseconds bound);
    // Whether the calling thread is this one.
    bool isCurrent() const;

private:
    class ToolkitRunner;

    bool launch(std::function<void()> body);
    bool launchPlain(std::function<void()> body);
    // Runs a body on its thread; an exception out of it is logged and goes on.
    static void runBody(const std::string& name, const std::function<void()>& body);
    static void reportEscaped(const std::string& name, const char* what) noexcept;
    // The body has ended (or never started): its room and its running mark go.
    void runEnded(ThreadBudget& budget) noexcept;

    std::unique_ptr<ToolkitRunner> runner_;
    // A plain thread, while plainRunning_.
    pthread_t plain_{};
    bool plainRunning_ = false;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;  // guarded by mutex_
};
