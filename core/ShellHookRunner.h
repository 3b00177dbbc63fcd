#pragma once
// The program's HookRunner: each command runs as "/bin/sh -c <command>" in a
// process group of its own, never on the main thread and never while the
// model lock is held. A command that does not end within the time-out is
// killed with its whole group, so a hook that hangs cannot hold up a use
// request for ever. One monitor thread reaps the children; it is joined by
// stop() and by the destructor.

#include <wx/event.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>

#include "core/HookRunner.h"
#include "core/JoinableThread.h"

class ShellHookRunner : public HookRunner, private wxEvtHandler {
public:
    explicit ShellHookRunner(std::chrono::milliseconds timeout);
    ~ShellHookRunner() override;

    void run(const wxString& key, const wxString& command,
             std::function<void(int status)> done) override;
    void stop() override;

    // Commands started and not yet reaped.
    size_t runningCount() const;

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

    void monitorThreadRoutine();
    void finish(Child child, int status, bool timedOut);

    std::chrono::milliseconds timeout_;  // main thread only
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::list<Child> children_;  // guarded by mutex_
    bool stopping_ = false;      // guarded by mutex_
    bool stopped_ = false;       // main thread only
    JoinableThread monitor_;     // started with the first command
};
