#include "core/LocalClock.h"

#include <wx/time.h>

#include <ctime>

int64_t localClockNow() {
    // The toolkit's clock is the system time plus the zone's offset at the
    // epoch, a constant. It is read once: the toolkit computes it through
    // mktime, which rewrites the C library's zone state and so must not run
    // on several connect threads at once.
    static const int64_t offset = [] {
        for (;;) {
            const time_t before = std::time(nullptr);
            const long local = wxGetLocalTime();
            if (std::time(nullptr) == before)
                return static_cast<int64_t>(local) - static_cast<int64_t>(before);
        }
    }();
    return static_cast<int64_t>(std::time(nullptr)) + offset;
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
