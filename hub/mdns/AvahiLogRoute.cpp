#include "hub/mdns/AvahiLogRoute.h"

#include <avahi-core/log.h>
#include <wx/log.h>

#include <cstring>
#include <mutex>

#include "core/HubLineKind.h"
#include "core/HubLineSource.h"
#include "core/LogHubLine.h"

namespace {

// The client browses next to the system's own mDNS responder as a matter of
// course, so Avahi's warning about another stack on the host is no warning
// here.
bool isCoexistenceNotice(const char* text) {
    return std::strstr(text, "Detected another") != nullptr;
}

void logAvahiLine(AvahiLogLevel level, const char* text) {
    if (!text)
        return;
    wxLogLevel ours = wxLOG_Info;
    if (level == AVAHI_LOG_ERROR) {
        ours = wxLOG_Error;
    } else if (level == AVAHI_LOG_WARN && !isCoexistenceNotice(text)) {
        ours = wxLOG_Warning;
    } else if (level == AVAHI_LOG_NOTICE) {
        ours = wxLOG_Message;
    } else if (!wxLog::GetVerbose()) {
        // Every browse period joins and leaves the multicast group on every
        // interface; those lines would soon rotate everything else out of
        // the log file, so they are kept for verbose runs.
        return;
    }
    // What the stack says of packets is the network's doing, and anyone on
    // it can send them without end: its lines are held with the hubs' own.
    static const HubLineSource kFinder{0, wxString(), "multicast DNS"};
    logHubLine(HubLineKind::Discovery, kFinder, ours, wxString::FromUTF8(text));
}

}  // namespace

void routeAvahiLogToWxLog() {
    static std::once_flag once;
    std::call_once(once, [] { avahi_set_log_function(logAvahiLine); });
}
