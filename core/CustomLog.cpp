/*
 * Base of the log targets: it binds the clear request on the bus, forwards each record to the
 * system-messages view as an EVT_LOG_ITEM message, and maps levels to line tags.
 */
#include "core/CustomLog.h"

#include "core/records/LogItemEvent.h"

CustomLog::CustomLog() {
    bindings_.bind(EVT_CLEAR_LOG, &CustomLog::onClearLog, this);
}

CustomLog::~CustomLog() = default;

void CustomLog::postLogItem(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) {
    LogItemEvent item;
    item.level = level;
    item.message = msg;
    item.info = info;
    postMessage(EVT_LOG_ITEM, item);
}

void CustomLog::onClearLog(wxThreadEvent& event) {
    clearLog();
    // The log viewer may listen for the same request.
    event.Skip();
}

// Every level other than fatal error, error and warning, debug and trace included, gets the INFO
// tag.
const char* logLevelTag(wxLogLevel level) {
    switch (level) {
        case wxLOG_FatalError:
            return "FATAL :";
        case wxLOG_Error:
            return "ERROR :";
        case wxLOG_Warning:
            return "WARN  :";
        default:
            return "INFO  :";
    }
}
