#pragma once
// The memory log: records only go to the system-messages view; nothing is
// kept, so the log text is empty and a clear only tells the view.

#include "core/CustomLog.h"

class MemoryCustomLog : public CustomLog {
public:
    wxString getLogText() override { return wxString(); }
    // Posts EVT_LOG_CLEARED.
    void clearLog() override;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
};
