#pragma once
// Helpers for the finder and hidden-hub tests: finder commands on the bus,
// and tables of list requests (add, remove, hide, unhide) checked against the
// list they leave in the configuration.

#include <wx/event.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tests/support/FakeApplication.h"

namespace testing_support {

// Posts EVT_LOOKUP_STATE_CONTROL and handles it.
void lookupCommand(const wxString& finder, int32_t command);

struct ListRequest {
    const char* list;  // the list before the request
    const char* host;
    int32_t port;
    const char* stored;  // the list after it
};

// Makes the component with `make`, then for each case sets the list under
// `key`, posts the request `id` with the host and port, and checks the
// stored list, and that the request went on to the handlers bound before
// the component. `after` runs at the end of each case.
void checkListRequests(FakeApplication& app, const char* key, int id,
                       const std::vector<ListRequest>& cases,
                       const std::function<std::unique_ptr<wxEvtHandler>()>& make,
                       const std::function<void(const ListRequest&)>& after = {});

}  // namespace testing_support
