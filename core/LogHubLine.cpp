#include "core/LogHubLine.h"

#include <atomic>

namespace {

std::atomic<HubLineLimiter*> processLimiter{nullptr};

}  // namespace

void setHubLineLimiter(HubLineLimiter* limiter) {
    processLimiter = limiter;
}

HubLineLimiter* hubLineLimiter() {
    return processLimiter;
}

void logHubLine(HubLineKind kind, const HubLineSource& source, wxLogLevel level,
                const wxString& text, const char* file, int line, const char* function) {
    if (!wxLog::IsLevelEnabled(level, wxLOG_COMPONENT))
        return;
    HubLineLimiter* limiter = processLimiter;
    if (limiter && !limiter->admit(kind, source, text.utf8_str().length()))
        return;
    wxLogger(level, file, line, function, wxLOG_COMPONENT).Log("%s", text);
}
