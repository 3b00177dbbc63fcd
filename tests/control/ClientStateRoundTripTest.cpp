// A record the service writes into its client-state document comes out of
// the front end's poll as it went in, every field: the document's writer and
// the poll's reader agree on each field's name and form.

#include <gtest/gtest.h>

#include "control/ServiceStatePoll.h"
#include "core/ClientStateXml.h"
#include "core/HubModel.h"
#include "core/records/RecordStates.h"
#include "tests/core/RecordFields.h"
#include "tests/support/BusHarness.h"
#include "tests/support/FakeApplication.h"

using namespace record_fields;
using namespace testing_support;

namespace {

TEST(ClientStateRoundTrip, EveryFieldOfEveryRecordComesBackFromTheDocument) {
    // Every field its own value; the states ones the model keeps.
    ConnectionEvent hub;
    fill(hub, 1);
    hub.state = stateValue(ConnectionPhase::LoggedIn);
    GroupEvent group;
    fill(group, 40);
    group.connectionId = hub.connectionId;
    group.state = stateValue(ItemState::InUse);
    DeviceEvent device;
    fill(device, 60);
    device.connectionId = hub.connectionId;
    device.state = stateValue(ItemState::InUse);

    FakeApplication app;
    HubModel model(app);
    BusBindings modelBindings;
    model.bindEvents(modelBindings);
    postMessage(EVT_CONNECTION_CHANGED, hub);
    postMessage(EVT_GROUP_CHANGED, group);
    postMessage(EVT_DEVICE_CHANGED, device);
    pumpPending();
    const wxString document = ClientStateXml(app, model).getFullStateXml();
    modelBindings.unbindAll();

    MessageRecorder read({EVT_CONNECTION_CHANGED, EVT_GROUP_CHANGED, EVT_DEVICE_CHANGED});
    ServiceStatePoll poll(nullptr, {});
    ASSERT_TRUE(poll.applyFullState(document)) << document;
    ASSERT_TRUE(read.waitFor(EVT_DEVICE_CHANGED));
    const auto hubs = read.payloads<ConnectionEvent>(EVT_CONNECTION_CHANGED);
    const auto groups = read.payloads<GroupEvent>(EVT_GROUP_CHANGED);
    const auto devices = read.payloads<DeviceEvent>(EVT_DEVICE_CHANGED);
    ASSERT_EQ(hubs.size(), 1u) << document;
    ASSERT_EQ(groups.size(), 1u) << document;
    ASSERT_EQ(devices.size(), 1u) << document;
    ConnectionEvent hubRead = hubs[0];
    GroupEvent groupRead = groups[0];
    DeviceEvent deviceRead = devices[0];
    EXPECT_EQ(describe(hubRead), describe(hub)) << document;
    EXPECT_EQ(describe(groupRead), describe(group)) << document;
    EXPECT_EQ(describe(deviceRead), describe(device)) << document;
}

}  // namespace
