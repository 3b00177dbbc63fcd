#pragma once
// The program's HookRunner: each command runs as "/bin/sh -c <command>" in a
// process group of its own, never on the main thread and never while the
// model lock is held. A command that does not end within the time-out is
// killed with its whole group, so a hook that hangs cannot hold up a use
// request for ever. One monitor thread reaps the children; it is joined by
// stop() and by the destructor.
//
// At most kMostRunning commands run at once: hooks follow the devices this
// client uses, and a hub's answers about them can come fast, so without a
// bound they could start shells faster than the commands end. Commands
// beyond it wait, in order, up to kMostWaiting, and start as others end
// (their time-out counted from their start); beyond those they are refused
// (HookRunner::kRefused), which the caller logs.

#include <wx/event.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <string>

#include "core/HookRunner.h"
#include "core/JoinableThread.h"

class ShellHookRunner : public HookRunner, private wxEvtHandler {
public:
    static constexpr std::size_t kMostRunning = 8;
    static constexpr std::size_t kMostWaiting = 64;

    explicit ShellHookRunner(std::chrono::milliseconds timeout);
    ~ShellHookRunner() override;

    void run(const wxString& key, const wxString& command,
             std::function<void(int status)> done) override;
    void stop() override;

    // Commands started and not yet reaped, and those waiting to start.
    size_t runningCount() const;
    size_t waitingCount() const;

    // Applies to commands started afterwards. Tests shorten it; the program
    // never changes it.
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

private:
    struct Child {
        pid_t pid;
        wxString key;
        std::chrono::steady_clock::time_point deadline;
        std::function<void(int)> done;
    };
    struct Waiting {
        wxString key;
        std::string command;  // in the system's encoding
        std::chrono::milliseconds timeout;
        std::function<void(int)> done;
    };

    // Under the lock: starts the command, or hands -1 to `done`.
    void startLocked(const wxString& key, const char* command, std::chrono::milliseconds timeout,
                     std::function<void(int)> done);
    void monitorThreadRoutine();
    void finish(Child child, int status, bool timedOut);
    // Hands `status` to `done` on the main thread, unless stopped by then.
    void report(std::function<void(int)> done, int status);

    std::chrono::milliseconds timeout_;  // main thread only
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::list<Child> children_;    // guarded by mutex_
    std::deque<Waiting> waiting_;  // guarded by mutex_
    bool stopping_ = false;        // guarded by mutex_
    bool stopped_ = false;         // main thread only
    JoinableThread monitor_;       // started with the first command
};
