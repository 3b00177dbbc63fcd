#include "core/PosixEventLog.h"

#include <syslog.h>

#include <cstdio>
#include <ctime>

#include "core/Language.h"

namespace {

// Errors and warnings keep their weight in the system log, so filters and
// alerting on the host see them for what they are.
int priorityOf(wxLogLevel level) {
    switch (level) {
        case wxLOG_FatalError:
            return LOG_CRIT;
        case wxLOG_Error:
            return LOG_ERR;
        case wxLOG_Warning:
            return LOG_WARNING;
        default:
            return LOG_INFO;
    }
}

}  // namespace

PosixEventLog::Sink PosixEventLog::syslogSink() {
    // The ident must outlive every later syslog call: a literal.
    openlog("Varnexa Manager", LOG_CONS, 0);
    return [](int priority, const std::string& text) { syslog(priority, "%s", text.c_str()); };
}

PosixEventLog::Sink PosixEventLog::standardOutputSink() {
    return [](int, const std::string& text) {
        const time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        char stamp[1000];
        const size_t n = strftime(stamp, sizeof stamp, "%c", &local);
        stamp[n] = '\0';
        std::fprintf(stdout, "%s: %s\n", stamp, text.c_str());
        std::fflush(stdout);
    };
}

PosixEventLog::PosixEventLog(Sink sink) : sink_(std::move(sink)) {}

wxString PosixEventLog::getLogText() {
    return wxString::Format(getLanguageString("LOG_REDIRECTED_MSG"), "system log");
}

void PosixEventLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) {
    wxMutexLocker lock(mutex_);
    sink_(priorityOf(level), msg.utf8_string());
}
