#pragma once
// Captures the toolkit's log records while it lives (restores the previous
// target afterwards), so tests can check what was logged and at which level.

#include <wx/log.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/ThreadLog.h"

namespace testing_support {

class LogCapture : public wxLog {
public:
    struct Record {
        wxLogLevel level;
        wxString text;
    };

    LogCapture();
    ~LogCapture() override;

    std::vector<Record> records() const;
    std::string text() const;  // every record, one per line
    bool contains(const wxString& part) const;
    bool contains(wxLogLevel level, const wxString& part) const;
    // Forgets what was captured so far.
    void clear();

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
    ProcessLogTargets previous_;
    wxLogLevel previousLevel_;
};

}  // namespace testing_support
