#include "core/ThreadLog.h"

#include <mutex>

namespace {

std::mutex& targetMutex() {
    static std::mutex mutex;
    return mutex;
}

wxLog* directTarget = nullptr;  // guarded by targetMutex()

// Set while this thread hands a record on: a target that logged while
// writing would come back here and wait for its own lock.
thread_local bool forwarding = false;

// The thread log target of every thread of ours: one object for all of
// them, since it keeps nothing of its own.
class DirectThreadLog : public wxLog {
protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override {
        if (forwarding)
            return;
        forwarding = true;
        bool written = false;
        {
            std::lock_guard<std::mutex> lock(targetMutex());
            if (directTarget) {
                directTarget->LogRecord(level, msg, info);
                written = true;
            }
        }
        if (!written) {
            // No target of ours yet: the toolkit keeps the record for the
            // main thread, as it does for any other thread.
            wxLog::SetThreadActiveTarget(nullptr);
            wxLog::OnLog(level, msg, info);
            wxLog::SetThreadActiveTarget(this);
        }
        forwarding = false;
    }
};

DirectThreadLog& directThreadLog() {
    static DirectThreadLog log;
    return log;
}

}  // namespace

ProcessLogTargets setProcessLogTarget(wxLog* target) {
    ProcessLogTargets previous;
    previous.active = wxLog::SetActiveTarget(target);
    std::lock_guard<std::mutex> lock(targetMutex());
    previous.direct = directTarget;
    directTarget = target;
    return previous;
}

void restoreProcessLogTarget(const ProcessLogTargets& previous) {
    wxLog::SetActiveTarget(previous.active);
    std::lock_guard<std::mutex> lock(targetMutex());
    directTarget = previous.direct;
}

ThreadLogScope::ThreadLogScope() : previous_(wxLog::SetThreadActiveTarget(&directThreadLog())) {}

ThreadLogScope::~ThreadLogScope() {
    wxLog::SetThreadActiveTarget(previous_);
}
