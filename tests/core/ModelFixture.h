#pragma once
// A LocalApplication on a configuration file in a private HOME with the model
// bound on the real bus, a recorder of every message, a client driver that
// starts (or not) on request, and delays on a clock the test moves.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ClientDriverSlot.h"
#include "core/LocalApplication.h"
#include "core/UseRequests.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"
#include "tests/support/BusHarness.h"
#include "tests/support/TempHome.h"

namespace testing_support {

struct FakeDriverSlot : ClientDriverSlot {
    bool available = true;
    int ensureCalls = 0;
    bool ensureClientDriver() override {
        ++ensureCalls;
        return available;
    }
    unsigned getAttachedDeviceCount() override { return 0; }
};

// Records as the hub connection would post them. A device or group is held
// by this client when `held` is true; otherwise it carries another client's
// bound UUID.
ConnectionEvent hubRecord(uint16_t connectionId, const wxString& serial, const wxString& name,
                          int32_t state = 1, const wxString& interfaceName = wxString());
DeviceEvent deviceRecord(uint16_t connectionId, uint32_t address, uint8_t group, uint8_t state,
                         bool held = false, uint16_t idVendor = 0x1234,
                         uint16_t idProduct = 0xabcd);
GroupEvent groupRecord(uint16_t connectionId, uint8_t group, uint8_t state, bool held = false);
// Requests for hub 7 unless told otherwise.
inline QualifiedAddressPayload addressPayload(uint32_t address, uint16_t connectionId = 7) {
    return qualifiedAddress(address, connectionId);
}
inline QualifiedGroupPayload groupPayload(uint32_t group, uint16_t connectionId = 7) {
    return qualifiedGroup(group, connectionId);
}

class ModelTest : public TempHomeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    ClientModel& model() { return app->clientModel(); }

    // Posts and handles the message and everything it posts in turn.
    template <class T>
    void send(int id, const T& payload) {
        postMessage(id, payload);
        pumpPending();
    }
    void send(int id) {
        postMessage(id);
        pumpPending();
    }

    // Moves the delay clock on and handles what the due actions post.
    void advance(int seconds) {
        model().delays().advanceClock(seconds);
        pumpPending();
    }

    // The common start: hub 7 (serial "SER7", name "Hub7") logged in.
    void connectHub(uint16_t connectionId = 7, const wxString& serial = "SER7",
                    const wxString& name = "Hub7");

    // Every entry of the configuration file as written to disk.
    std::map<std::string, std::string> configFile() const;
    std::string configValue(const std::string& key) const;
    bool configHas(const std::string& key) const;
    void setConfig(const wxString& key, const wxString& value) {
        app->configWriteString(key, value);
    }

    // "device 5@7" / "group 1@7" for each EVT_USE_DEVICE / EVT_USE_GROUP
    // recorded so far, in order.
    std::vector<std::string> uses() const;
    // "5@7" (address or group, connection id) for each message of that id.
    std::vector<std::string> performed(int id) const;

    std::unique_ptr<LocalApplication> app;
    FakeDriverSlot driver;
    std::unique_ptr<MessageRecorder> recorder;
    std::string configPath;
};

}  // namespace testing_support
