#pragma once
// The command set against a real client core: a LocalApplication with its
// configuration file in a private HOME and its model bound on the real bus,
// the real channel server on private paths, and a stand-in for the hub side
// that answers use and release requests with the device and group records a
// hub connection would post. Requests go through the real IPC client on a
// worker while the test's main thread runs the bus.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "control/PosixIPCServer.h"
#include "core/ClientDriverSlot.h"
#include "core/LocalApplication.h"
#include "core/PlatformInfo.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"
#include "tests/control/ChannelFixture.h"
#include "tests/support/BusHarness.h"
#include "tests/support/TempHome.h"

namespace control_testing {

struct AlwaysDriver : ClientDriverSlot {
    bool ensureClientDriver() override { return true; }
    unsigned getAttachedDeviceCount() override { return 0; }
};

// The hub side of the use road: on EVT_PERFORM_USE_* and
// EVT_PERFORM_STOP_USING_* it posts the item's record in its new state, as
// the protocol handler does once the hub has answered. Items it was told to
// keep silent about get no answer; items taken by another client come back
// in use by that client.
class HubSide {
public:
    enum class Answer { Grant, Silent, OtherClient };
    using Key = std::pair<uint32_t, uint16_t>;  // item, connection id

    HubSide();

    void addDevice(const DeviceEvent& record) {
        devices_[{record.address, record.connectionId}] = record;
    }
    void addGroup(const GroupEvent& record) {
        groups_[{record.group, record.connectionId}] = record;
    }
    void answerDevice(uint32_t address, uint16_t connectionId, Answer answer) {
        deviceAnswers_[{address, connectionId}] = answer;
    }
    void answerGroup(uint32_t group, uint16_t connectionId, Answer answer) {
        groupAnswers_[{group, connectionId}] = answer;
    }
    // The record as the hub would report it in that state.
    DeviceEvent deviceIn(uint32_t address, uint16_t connectionId, int state, bool ours) const;
    GroupEvent groupIn(uint32_t group, uint16_t connectionId, int state, bool ours) const;

private:
    void onDevice(wxThreadEvent& event, bool use);
    void onGroup(wxThreadEvent& event, bool use);

    std::map<Key, DeviceEvent> devices_;
    std::map<Key, GroupEvent> groups_;
    std::map<Key, Answer> deviceAnswers_;
    std::map<Key, Answer> groupAnswers_;
    BusBindings bindings_;
};

class CommandTest : public testing_support::TempHomeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the core and starts the channel (daemon or window instance).
    void startInstance(bool daemon);

    // One request through the IPC client, answered while the main thread pumps.
    ClientResult ask(const wxString& request, Transport transport = Transport::Socket);
    // The reply alone; an unanswered request fails the test.
    wxString reply(const wxString& request, Transport transport = Transport::Socket);
    // A request at a given access level, straight into the dispatcher.
    wxString replyAt(const wxString& request, int access);

    // Hub "VX02-Hub" (connection 1, serial SER1) with groups 1 to 3, group 1
    // held by this client, devices 1201 (group 1, ours), 1202 and 1299
    // (group 2, free); hub "VX02-Hub.local" (connection 2, SER2) with group 1
    // and device 1201. The hub side knows every item.
    void addHubs();
    void post(const ConnectionEvent& record);
    void post(const GroupEvent& record);
    void post(const DeviceEvent& record);

    std::string configValue(const std::string& key);

    testing_support::TempDir ipcDir;
    std::unique_ptr<LocalApplication> app;
    AlwaysDriver driver;
    std::unique_ptr<HubSide> hub;
    BusBindings switches;
    std::unique_ptr<PosixIPCServer> server;
    std::unique_ptr<testing_support::MessageRecorder> recorder;

private:
    PlatformInfo saved_;
};

}  // namespace control_testing
