#pragma once
// The hidden-hub question of the connect path, as the connection and its
// transport ask it: by the host a finder reported (byName) before
// connecting, or by each address that host resolved to. HiddenHubService
// answers it; the connection manager hands it on, and tests of the connect
// path can answer it themselves.

#include <wx/string.h>

#include <cstdint>

class HiddenHubCheck {
public:
    virtual ~HiddenHubCheck() = default;
    // Any thread.
    virtual bool isHubHidden(const wxString& host, uint32_t port, bool byName) = 0;
};
