#include "core/LocalClock.h"

#include <wx/time.h>

#include <ctime>

int64_t localClockNow() {
    return static_cast<int64_t>(wxGetLocalTime());
}

wxString formatLocalClockTime(int64_t localSeconds) {
    const time_t value = static_cast<time_t>(localSeconds);
    struct tm parts;
    char text[64];
    // The value already counts local time: its fields are read as they are.
    if (gmtime_r(&value, &parts) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts) == 0)
        return wxString();
    return wxString::FromUTF8(text);
}
