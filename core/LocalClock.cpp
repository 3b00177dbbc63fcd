#include "core/LocalClock.h"

#include <ctime>

int64_t localClockNow() {
    // The same value as the toolkit's wxGetLocalTime, which goes through
    // mktime: that reads the time zone anew on every call, rewriting the C
    // library's zone name while connect threads of several hubs call it at
    // once. localtime_r reads the zone once (here, the first time).
    static const bool zoneRead = (tzset(), true);
    (void)zoneRead;
    const time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) == nullptr)
        return static_cast<int64_t>(now);
    return static_cast<int64_t>(now) + local.tm_gmtoff;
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
