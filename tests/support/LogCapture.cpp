/*
 * Collects every wxLog record into a mutex-guarded list while the object lives, so tests can
 * search it by text and level. The constructor raises the log level to wxLOG_Max and installs this
 * object as the process's log target, keeping what it replaced. The destructor flushes, then
 * restores both the target and the level. Each reader flushes before it takes the lock.
 */
#include "tests/support/LogCapture.h"

namespace testing_support {

LogCapture::LogCapture() {
    previousLevel_ = wxLog::GetLogLevel();
    wxLog::SetLogLevel(wxLOG_Max);
    // Records of the client's own threads come here too, at once.
    previous_ = setProcessLogTarget(this);
}

LogCapture::~LogCapture() {
    wxLog::FlushActive();
    restoreProcessLogTarget(previous_);
    wxLog::SetLogLevel(previousLevel_);
}

void LogCapture::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back({level, msg});
}

std::vector<LogCapture::Record> LogCapture::records() const {
    // The flush comes before the lock because a flush that reaches DoLogRecord takes the same
    // non-recursive mutex and would deadlock if it were already held here.
    wxLog::FlushActive();
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

void LogCapture::clear() {
    wxLog::FlushActive();
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
}

std::string LogCapture::text() const {
    std::string out;
    for (const Record& r : records())
        out += r.text.utf8_string() + "\n";
    return out;
}

bool LogCapture::contains(const wxString& part) const {
    for (const Record& r : records()) {
        if (r.text.Contains(part))
            return true;
    }
    return false;
}

bool LogCapture::contains(wxLogLevel level, const wxString& part) const {
    for (const Record& r : records()) {
        if (r.level == level && r.text.Contains(part))
            return true;
    }
    return false;
}

}  // namespace testing_support
