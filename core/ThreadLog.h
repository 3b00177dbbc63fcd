#pragma once
// Log records of threads other than the main one. The toolkit keeps such a
// record until the main thread is idle and only then hands it to the log
// target, so a connection's lines could show up half a minute after the fact
// (and be lost with a killed process). Threads of ours (JoinableThread) write
// their records at once instead: each runs with a thread log target that
// hands the record, stamped with the time it was made, straight to the
// process's target, which takes its own lock for every record. A thread's
// records therefore land in the order it made them.
//
// While no process target is set (before the log is opened, or in a test
// that sets none), records of our threads take the toolkit's way as before.

#include <wx/log.h>

// What setProcessLogTarget replaced, to be put back by restoreProcessLogTarget.
struct ProcessLogTargets {
    wxLog* active = nullptr;  // the toolkit's active target
    wxLog* direct = nullptr;  // where records of our threads went
};

// Makes `target` the toolkit's active log target and the target of our
// threads' records. The target must be safe to call from any thread. Waits
// until no record is being written to the old one, so that may be destroyed
// afterwards. Main thread.
ProcessLogTargets setProcessLogTarget(wxLog* target);
void restoreProcessLogTarget(const ProcessLogTargets& previous);

// Held by each thread of ours around its body (JoinableThread does it).
class ThreadLogScope {
public:
    ThreadLogScope();
    ~ThreadLogScope();
    ThreadLogScope(const ThreadLogScope&) = delete;
    ThreadLogScope& operator=(const ThreadLogScope&) = delete;

private:
    wxLog* previous_;
};
