#pragma once
// Which running services the front end can drive: the service's "VERSION"
// reply ("major.minor.revision.build") read as numbers and compared with the
// oldest version whose command set the front end needs. The build number is
// not compared, and each part is compared on its own, so a large revision
// never counts as a newer minor.

#include <wx/string.h>

struct ServiceVersion {
    long major = 0;
    long minor = 0;
    long revision = 0;
    long build = 0;

    // The first four parts of a version text split at "."; a part that is
    // missing or holds no leading number reads as 0.
    static ServiceVersion parse(const wxString& text);

    // "major.minor.revision.build".
    wxString text() const;

    // Whether (major, minor, revision) is at least kOldestServiceVersion's.
    bool isSupported() const;
};

// The oldest service the front end drives; its build number is not compared.
inline constexpr ServiceVersion kOldestServiceVersion{3, 1, 2, 1};
