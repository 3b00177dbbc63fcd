#pragma once
// The hub reports (EVT_HUB_FOUND) a finder posted, read off the bus the way
// the connection manager takes them: each transport is taken over and
// deleted here. Reports not taken by the test are deleted at the end.

#include <wx/string.h>

#include <cstdint>
#include <vector>

#include "tests/support/BusHarness.h"

class LookupService;

namespace testing_support {

struct HubReport {
    wxString name;
    wxString host;
    uint32_t port = 0;
    bool secure = false;
    const LookupService* service = nullptr;
};

class HubReports {
public:
    HubReports();
    ~HubReports();

    // Every report so far (root-label updates stay recorded).
    std::vector<HubReport> take();
    // Pumps until at least n reports came in since the last take.
    bool waitFor(size_t n);
    size_t rootLabelUpdates() const { return recorder.count(EVT_UPDATE_ROOT_LABEL); }
    MessageRecorder& messages() { return recorder; }

private:
    MessageRecorder recorder;
    size_t taken = 0;
};

}  // namespace testing_support
