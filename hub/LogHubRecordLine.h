#pragma once
// A line about a record of the hub that is malformed, unasked for or only
// noted. A hub can send such records without end, so their lines are held
// to a few a minute for each hub (core/HubLineLimiter.h).

#include <wx/log.h>
#include <wx/string.h>

#include "core/LogHubLine.h"
#include "hub/HubLineSourceOf.h"
#include "hub/HubMessageContext.h"

inline void logHubRecordLine(HubMessageContext& context, wxLogLevel level, const wxString& text,
                             const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                             const char* function = __builtin_FUNCTION()) {
    logHubLine(HubLineKind::Record, hubLineSourceOf(context.connectionInfo()), level, text, file,
               line, function);
}
