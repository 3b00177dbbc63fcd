/*
 * Both the clear and each record are posted under the log's mutex, so two posts never run at the
 * same time.
 */
#include "core/MemoryCustomLog.h"

void MemoryCustomLog::clearLog() {
    wxMutexLocker lock(mutex_);
    postMessage(EVT_LOG_CLEARED);
}

void MemoryCustomLog::DoLogRecord(wxLogLevel level, const wxString& msg,
                                  const wxLogRecordInfo& info) {
    wxMutexLocker lock(mutex_);
    postLogItem(level, msg, info);
}
