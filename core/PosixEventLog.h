#pragma once
// The system log target ("OSEventLog"): every record goes to syslog under the
// program's title, at the priority of its level. Records are not posted to the
// system-messages view, and the log text only says where the log went.

#include <functional>
#include <string>

#include "core/CustomLog.h"

class PosixEventLog : public CustomLog {
public:
    // Where a record goes: its syslog priority and its UTF-8 text.
    using Sink = std::function<void(int priority, const std::string& text)>;

    // syslog with the ident "Varnexa Manager" (opened once, never closed).
    static Sink syslogSink();
    // Standard output, "<local time>: <text>", for platforms whose system log
    // cannot be read by the user (Android).
    static Sink standardOutputSink();

    explicit PosixEventLog(Sink sink = syslogSink());

    wxString getLogText() override;
    void clearLog() override {}

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    Sink sink_;
};
