/*
 * Drives finder and list-request tests over the bus: each helper posts a message and pumps it at
 * once, so its effects can be checked as soon as the helper returns.
 */
#include "tests/finders/FinderTestSupport.h"

#include <gtest/gtest.h>

#include <string>

#include "core/payloads/HostPortPayload.h"
#include "core/records/LookupStateControlEvent.h"
#include "tests/support/BusHarness.h"

namespace testing_support {

void lookupCommand(const wxString& finder, int32_t command) {
    postMessage(EVT_LOOKUP_STATE_CONTROL, LookupStateControlEvent(finder, command));
    pumpPending();
}

void checkListRequests(FakeApplication& app, const char* key, int id,
                       const std::vector<ListRequest>& cases,
                       const std::function<std::unique_ptr<wxEvtHandler>()>& make,
                       const std::function<void(const ListRequest&)>& after) {
    int passedOn = 0;
    BusBindings earlier;
    // Bound before make() runs, so it stands for a handler ahead of the component; passedOn of
    // exactly 1 per case shows the component let the request through once.
    earlier.bind(id, [&](wxThreadEvent&) { ++passedOn; });
    const std::unique_ptr<wxEvtHandler> component = make();
    for (const ListRequest& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " with " + c.host + ":" + std::to_string(c.port));
        app.configWriteString(key, c.list);
        passedOn = 0;
        postMessage(id, HostPortPayload(c.host, c.port));
        pumpPending();
        EXPECT_EQ(app.configReadString(key, ""), c.stored);
        EXPECT_EQ(passedOn, 1);
        if (after)
            after(c);
    }
}

}  // namespace testing_support
