#include "control/ServiceVersion.h"

#include <cstdlib>
#include <tuple>

namespace {

// The oldest service the front end drives: (major, minor, revision).
constexpr long kOldestMajor = 3;
constexpr long kOldestMinor = 1;
constexpr long kOldestRevision = 2;

long versionPart(const wxString& part) {
    return std::strtol(part.utf8_string().c_str(), nullptr, 10);
}

}  // namespace

ServiceVersion ServiceVersion::parse(const wxString& text) {
    long parts[4] = {0, 0, 0, 0};
    size_t start = 0;
    for (long& part : parts) {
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

bool ServiceVersion::isSupported() const {
    return std::make_tuple(major, minor, revision) >=
           std::make_tuple(kOldestMajor, kOldestMinor, kOldestRevision);
}
