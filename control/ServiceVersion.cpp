/*
 * Parses the service's dotted version text into four numbers and compares the first three, as a
 * tuple, with kOldestServiceVersion.
 */
#include "control/ServiceVersion.h"

#include <cstdlib>
#include <tuple>

namespace {

long versionPart(const wxString& part) {
    return std::strtol(part.utf8_string().c_str(), nullptr, 10);
}

}  // namespace

ServiceVersion ServiceVersion::parse(const wxString& text) {
    long parts[4] = {0, 0, 0, 0};
    size_t start = 0;
    for (long& part : parts) {
        // With "3.1", start reaches 4 after the second part, past the length 3, so the loop stops
        // with revision and build at 0. Parts after the fourth are ignored.
        if (start > text.length())
            break;
        size_t dot = text.find('.', start);
        if (dot == wxString::npos)
            dot = text.length();
        part = versionPart(text.substr(start, dot - start));
        start = dot + 1;
    }
    ServiceVersion version;
    version.major = parts[0];
    version.minor = parts[1];
    version.revision = parts[2];
    version.build = parts[3];
    return version;
}

wxString ServiceVersion::text() const {
    return wxString::Format("%ld.%ld.%ld.%ld", major, minor, revision, build);
}

bool ServiceVersion::isSupported() const {
    const ServiceVersion& oldest = kOldestServiceVersion;
    // Compared part by part from the left, so 3.2.0 beats 3.1.99.
    return std::make_tuple(major, minor, revision) >=
           std::make_tuple(oldest.major, oldest.minor, oldest.revision);
}
