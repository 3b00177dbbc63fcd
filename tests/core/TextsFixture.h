#pragma once
// The model of hubs, groups and devices on the real bus with an application
// whose settings live in memory and whose connection texts the test sets,
// for the listing, information and client-state texts. `addTwoHubs` builds
// the shared scene: a named hub with groups and devices in every use state
// and a hub without a name.

#include <gtest/gtest.h>

#include <map>

#include "core/ClientStateXml.h"
#include "core/DeviceListText.h"
#include "core/HubModel.h"
#include "core/ModelTexts.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"
#include "tests/support/BusHarness.h"
#include "tests/support/FakeApplication.h"

namespace testing_support {

class PeerTextApplication : public FakeApplication {
public:
    wxString getConnectionIpAsString(uint16_t id) override { return ips[id]; }
    wxString getSslPeerInfoString(uint16_t id) override { return peers[id]; }

    std::map<uint16_t, wxString> ips;
    std::map<uint16_t, wxString> peers;
};

// How a device or group is used.
enum class Use { Free, Mine, Hidden, Other };

class TextsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Each record is handled by the model before the call returns.
    void post(const ConnectionEvent& record);
    void post(const GroupEvent& record);
    void post(const DeviceEvent& record);

    static ConnectionEvent hub(uint16_t connectionId, const wxString& name, const wxString& serial);
    static GroupEvent group(uint16_t connectionId, uint8_t number, const wxString& nickname,
                            Use use, const wxString& clientId = wxString());
    static DeviceEvent device(uint16_t connectionId, uint32_t address, uint8_t group,
                              const wxString& product, Use use,
                              const wxString& clientId = wxString());

    // Hub "VX02-Hub" (connection 1, TLS) with groups 1 to 4 in use by this
    // client, free, in use by someone hidden and in use by "bob", each with
    // devices in the same state; an unnamed hub (connection 2) with one free
    // group and device, and a device whose group it never reported. Group 1
    // of the first hub and the whole second hub are set to auto-use.
    void addTwoHubs();

    PeerTextApplication app;
    HubModel model{app};
    BusBindings bindings;
    ModelTexts texts{app, model};
    DeviceListText listing{app, model, texts};
    ClientStateXml stateXml{app, model};
};

}  // namespace testing_support
