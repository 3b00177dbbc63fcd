#pragma once
// The process's own log target: a file with one-step rotation, the system
// log, or memory only. Every component logs through the toolkit's log calls;
// the target also gives the whole log text and clears the log on
// EVT_CLEAR_LOG.
//
// Each target holds its lock around whole records, the text read and the
// clear, so records logged from several threads never interleave and a
// rotation or a clear never overlaps a write. Nothing inside a target logs
// through the toolkit: that would come straight back into the held lock.

#include <wx/log.h>
#include <wx/object.h>
#include <wx/thread.h>

#include "core/Bus.h"

// The level's tag in a log line ("ERROR :", "WARN  :", ...), the same in the
// log file and the system-messages window.
const char* logLevelTag(wxLogLevel level);

class CustomLog : public wxLog, public wxObject {
public:
    // Binds EVT_CLEAR_LOG on the application object; the destructor unbinds it.
    CustomLog();
    ~CustomLog() override;

    virtual wxString getLogText() = 0;
    virtual void clearLog() = 0;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg,
                     const wxLogRecordInfo& info) override = 0;

    // Hands a copy of the record to the system-messages view.
    static void postLogItem(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info);

    wxMutex mutex_;  // the target's lock; not recursive

private:
    void onClearLog(wxThreadEvent& event);

    BusBindings bindings_;
};
