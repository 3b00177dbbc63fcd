#include "usb/KernelVersion.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A run of decimal digits at `at`, at most 6 of them (no kernel number is
// longer, and no int can overflow); false when there is none.
bool readNumber(const std::string& text, size_t& at, int& out) {
    size_t digits = 0;
    out = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6) {
        out = out * 10 + (text[at] - '0');
        ++at;
        ++digits;
    }
    return digits > 0;
}

}  // namespace

std::optional<KernelVersion> KernelVersion::parse(const std::string& release) {
    KernelVersion version;
    size_t at = 0;
    if (!readNumber(release, at, version.major) || at >= release.size() || release[at] != '.')
        return std::nullopt;
    ++at;
    if (!readNumber(release, at, version.minor))
        return std::nullopt;
    return version;
}

Result<std::string> KernelVersion::runningRelease() {
    struct utsname names;
    if (uname(&names) != 0) {
        const int e = errno;
        char text[160];
        std::snprintf(text, sizeof text, "Error %d calling uname, %s", e, std::strerror(e));
        return Failure(wxString::FromUTF8(text));
    }
    return std::string(names.release);
}
