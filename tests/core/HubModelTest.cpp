/*
 * Drives the hub model with posted connection, device, group and use-when-available messages, then
 * checks the lists it keeps per connection, the devices and groups it asks to use, hub name
 * lookup, its reentrant lock, and the local names it stores and reposts. Each Step closure posts
 * one message, and nothing takes effect until pumpPending handles the queue. The fixture's uses()
 * returns what the model asked to use, recorder holds the records it sent back, and configFile()
 * holds what it wrote.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"
#include "core/payloads/RenameServerPayload.h"
#include "core/records/GroupBindAckEvent.h"
#include "tests/core/ModelFixture.h"

using namespace testing_support;

namespace {

using Step = std::function<void()>;

// Every connection made this way carries serial SER7 and name Hub7, whatever its id, so the cases
// tell connections apart only by id.
Step hub(uint16_t id, int32_t state) {
    return [=] { postMessage(EVT_CONNECTION_CHANGED, hubRecord(id, "SER7", "Hub7", state)); };
}
// held marks a record as held by this client; in the cases, state 1 is a free device or group and
// state 2 a taken one.
Step dev(uint16_t conn, uint32_t address, uint8_t group, uint8_t state, bool held = false) {
    return
        [=] { postMessage(EVT_DEVICE_CHANGED, deviceRecord(conn, address, group, state, held)); };
}
Step grp(uint16_t conn, uint8_t group, uint8_t state, bool held = false) {
    return [=] { postMessage(EVT_GROUP_CHANGED, groupRecord(conn, group, state, held)); };
}
// Asks the model to use this device the next time it is seen free; groupWhenAvailable does the
// same for a group.
Step deviceWhenAvailable(uint16_t conn, uint32_t address) {
    return [=] { postMessage(EVT_USE_DEVICE_WHEN_AVAILABLE, addressPayload(address, conn)); };
}
Step groupWhenAvailable(uint16_t conn, uint32_t group) {
    return [=] { postMessage(EVT_USE_GROUP_WHEN_AVAILABLE, groupPayload(group, conn)); };
}

class HubModelTest : public ModelTest {
protected:
    // "7{d6:2 d5:1|g1:1}": per connection, devices then groups in list order.
    std::string summary() {
        HubModel& m = model().model();
        // The lock is kept for the whole walk, so the connection map and its lists cannot change
        // while they are read.
        HubModel::Lock held = m.lock();
        std::string out;
        for (const auto& [id, state] : m.connections()) {
            out += std::to_string(id) + "{";
            std::string sep;
            for (const DeviceEvent& d : state->devices) {
                out += sep + "d" + std::to_string(d.address) + ":" + std::to_string(d.state);
                sep = " ";
            }
            out += "|";
            sep.clear();
            for (const GroupEvent& g : state->groups) {
                out += sep + "g" + std::to_string(g.group) + ":" + std::to_string(g.state);
                sep = " ";
            }
            out += "}";
        }
        return out;
    }
};

// The cases run one after another on the same model, so each must leave it empty for the next.
TEST_F(HubModelTest, RecordSequences) {
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::string model;
        std::vector<std::string> uses;
    } cases[] = {
        {"an active state makes an empty record", {hub(7, 3)}, "7{|}", {}},
        {"states 0, 2 and 5 make no record", {hub(7, 0), hub(8, 2), hub(9, 5)}, "", {}},
        {"new records go to the front",
         {hub(7, 1), dev(7, 5, 1, 2), dev(7, 6, 1, 2), grp(7, 1, 2), grp(7, 2, 2)},
         "7{d6:2 d5:2|g2:2 g1:2}",
         {}},
        {"an update keeps the record's place",
         {hub(7, 1), dev(7, 5, 1, 2), dev(7, 6, 1, 2), dev(7, 5, 1, 1)},
         "7{d6:2 d5:1|}",
         {}},
        {"state 0 removes the record",
         {hub(7, 1), dev(7, 5, 1, 2), grp(7, 1, 2), dev(7, 5, 1, 0), grp(7, 1, 0)},
         "7{|}",
         {}},
        {"state 0 of an unknown record changes nothing",
         {hub(7, 1), dev(7, 5, 1, 0), grp(7, 3, 0)},
         "7{|}",
         {}},
        {"records of an unknown connection are ignored",
         {hub(7, 1), dev(8, 5, 1, 1), grp(8, 1, 1)},
         "7{|}",
         {}},
        {"a new connection record keeps the devices",
         {hub(7, 3), dev(7, 5, 1, 2), hub(7, 1)},
         "7{d5:2|}",
         {}},
        {"state 2 purges the record",
         {hub(7, 1), dev(7, 5, 1, 2), grp(7, 1, 2), hub(7, 2)},
         "",
         {}},
        {"state 5 purges, and the next active record starts empty",
         {hub(7, 1), dev(7, 5, 1, 2), hub(7, 5), hub(7, 1)},
         "7{|}",
         {}},
        {"a new free device in a held group is used",
         {hub(7, 1), grp(7, 1, 2, true), dev(7, 5, 1, 1)},
         "7{d5:1|g1:2}",
         {"device 5@7"}},
        {"a new free device in another client's group is not used",
         {hub(7, 1), grp(7, 1, 2), dev(7, 5, 1, 1)},
         "7{d5:1|g1:2}",
         {}},
        {"a known device that becomes free is not used unless pending",
         {hub(7, 1), grp(7, 1, 2, true), dev(7, 5, 1, 2, true), dev(7, 5, 1, 1)},
         "7{d5:1|g1:2}",
         {}},
        {"a pending device is used once when free",
         {hub(7, 1), dev(7, 5, 1, 2), deviceWhenAvailable(7, 5), dev(7, 5, 1, 1), dev(7, 5, 1, 2),
          dev(7, 5, 1, 1)},
         "7{d5:1|}",
         {"device 5@7"}},
        {"a pending group is used once when free",
         {hub(7, 1), grp(7, 1, 2), groupWhenAvailable(7, 1), grp(7, 1, 1), grp(7, 1, 2),
          grp(7, 1, 1)},
         "7{|g1:1}",
         {"group 1@7"}},
        {"pending entries go when their connection ends, even without a record",
         {deviceWhenAvailable(7, 5), groupWhenAvailable(7, 1), hub(7, 5), hub(7, 1),
          dev(7, 5, 1, 1), grp(7, 1, 1)},
         "7{d5:1|g1:1}",
         {}},
        {"pending entries of another connection stay",
         {hub(7, 1), hub(8, 1), deviceWhenAvailable(7, 5), hub(8, 5), dev(7, 5, 1, 1)},
         "7{d5:1|}",
         {"device 5@7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Step& step : c.steps)
            step();
        // Posted steps take effect only here, so the summary and the uses are read after all of a
        // case's steps have been handled.
        pumpPending();
        EXPECT_EQ(summary(), c.model);
        EXPECT_EQ(uses(), c.uses);
        // Start the next case from nothing.
        for (uint16_t id : {7, 8, 9})
            postMessage(EVT_CONNECTION_CHANGED, hubRecord(id, "", "", 5));
        // State 5 purges the records and pending entries of 7, 8 and 9, the only connections the
        // cases use; clearing the recorder keeps one case's uses out of the next.
        pumpPending();
        recorder->clear();
    }
}

// Group 1 is held by this client and holds devices 5 and 9; device 6 is in group 2. Uses follow
// list order, newest first, so 9 comes before 5.
TEST_F(HubModelTest, GroupBindUsesEveryDeviceOfTheGroupInListOrder) {
    connectHub();
    for (Step step :
         {grp(7, 1, 2, true), grp(7, 2, 2), dev(7, 5, 1, 2), dev(7, 6, 2, 2), dev(7, 9, 1, 2)})
        step();
    pumpPending();
    HubModel& m = model().model();
    GroupBindAckEvent ack;
    ack.connectionId = 7;
    ack.group = 1;
    // The uses only show up in uses() after the pumpPending below.
    m.useDevicesOfGroup(ack);
    ack.group = 0;  // group 0 is never used this way
    m.useDevicesOfGroup(ack);
    ack.group = 3;  // no such group
    m.useDevicesOfGroup(ack);
    pumpPending();
    EXPECT_EQ(uses(), (std::vector<std::string>{"device 9@7", "device 5@7"}));
}

TEST_F(HubModelTest, HubNamesAreFoundIgnoringCaseAndQualifiedNamesFollowTheSettings) {
    connectHub(7, "SER7", "Lab-Hub");
    send(EVT_CONNECTION_CHANGED, hubRecord(8, "SER8", "lab-hub", 1, "eth0"));
    // 7 (Lab-Hub) and 8 (lab-hub) both match when case is ignored, and 7 is the result expected; a
    // prefix or an empty name matches nothing and gives -1.
    EXPECT_EQ(app->modelAccess()->getConnectionIdByHubName("LAB-HUB"), 7);
    EXPECT_EQ(app->modelAccess()->getConnectionIdByHubName("lab-hub"), 7);
    EXPECT_EQ(app->modelAccess()->getConnectionIdByHubName("lab-hu"), -1);
    EXPECT_EQ(app->modelAccess()->getConnectionIdByHubName(""), -1);

    // By default the qualified name is the hub's serial; an unknown id (9 below) gives an empty
    // string.
    EXPECT_EQ(app->modelAccess()->getQualifiedHubName(8), "SER8");
    // With qualifyByInterface on, "|" and the interface are appended only for a hub that has one;
    // hub 7, made by connectHub, has none and stays "SER7".
    app->qualifyByInterface = true;
    EXPECT_EQ(app->modelAccess()->getQualifiedHubName(8), "SER8|eth0");
    EXPECT_EQ(app->modelAccess()->getQualifiedHubName(7), "SER7");
    // qualifyByName puts the hub's name where the serial was, and the interface is still appended.
    app->qualifyByName = true;
    EXPECT_EQ(app->modelAccess()->getQualifiedHubName(8), "lab-hub|eth0");
    EXPECT_EQ(app->modelAccess()->getQualifiedHubName(9), "");
}

TEST_F(HubModelTest, TheLockHolderMayLockAgainAndOthersWait) {
    HubModel& m = model().model();
    HubModel::Lock outer = m.lock();
    // Nested use by the holder neither blocks nor releases the outer hold.
    EXPECT_EQ(m.getConnectionIdByHubName("x"), -1);
    std::atomic<bool> otherGotIt{false};
    std::thread other([&] {
        HubModel::Lock l = m.lock();
        otherGotIt = true;
    });
    // The other thread gets 50 ms to try for the lock; it must still be blocked then, and only the
    // outer unlock lets it through.
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherGotIt);
    outer.unlock();
    other.join();
    EXPECT_TRUE(otherGotIt);
}

TEST_F(HubModelTest, LocalNamesAreStoredAndRepostedUnderSafeKeys) {
    connectHub(7, "SER7", "Hub7");
    // Hub 8's serial is a path, and it becomes part of config keys; in the expected keys its
    // slashes and leading dot are percent-encoded, so each key stays under /Hubs or /Group.
    send(EVT_CONNECTION_CHANGED, hubRecord(8, "../../Events/onClientBeforeBind.x", "Evil", 1));
    send(EVT_GROUP_CHANGED, groupRecord(8, 1, 1));
    DeviceEvent device = deviceRecord(7, 5, 1, 1);
    // With an empty serial, the device's config key ends in its trailing dot.
    device.deviceSerial = "";
    send(EVT_DEVICE_CHANGED, device);
    recorder->clear();

    AddressConnIdStringPayload name;
    name.connectionId = 8;
    name.address = 1;
    name.string = "Group name";
    send(EVT_SET_GROUP_NICKNAME, name);
    name.connectionId = 7;
    name.address = 5;
    name.string = "Device name";
    send(EVT_SET_DEVICE_NICKNAME, name);
    name.address = 300;  // no such group: nothing written
    send(EVT_SET_GROUP_NICKNAME, name);

    RenameServerPayload rename;
    rename.hostnameColonPort = "EVIL:18574";
    rename.serverName = "Hub name";
    // "EVIL:18574" finds hub 8 by its name "Evil" with case ignored, plus its port.
    send(EVT_RENAME_HUB, rename);

    // Each stored name is reposted on the changed record, which the recorder checks below. The
    // rename of a nonexistent group writes and reposts nothing, so exactly one record of each kind
    // is expected.
    EXPECT_EQ(configFile(),
              (std::map<std::string, std::string>{
                  {"/Device/4660.43981.", "Device name"},
                  {"/Group/%2E.%2F..%2FEvents%2FonClientBeforeBind.x.1", "Group name"},
                  {"/Hubs/%2E.%2F..%2FEvents%2FonClientBeforeBind.x", "Hub name"},
              }));
    const auto groups = recorder->payloads<GroupEvent>(EVT_GROUP_CHANGED);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].localName, "Group name");
    const auto devices = recorder->payloads<DeviceEvent>(EVT_DEVICE_CHANGED);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].localName, "Device name");
    const auto hubs = recorder->payloads<ConnectionEvent>(EVT_CONNECTION_CHANGED);
    ASSERT_EQ(hubs.size(), 1u);
    EXPECT_EQ(hubs[0].localName, "Hub name");
    EXPECT_EQ(hubs[0].connectionId, 8);
}

// Hub 7 is found by name and port, by name alone or by serial. A matched hub with a serial is
// stored under /Hubs/<serial> and reposted. An unknown serial is still stored but reposts nothing,
// and hub 8, which has no serial, is only reposted. A reposted value of -1 means no repost is
// expected.
TEST_F(HubModelTest, RenameMatchesSerialOrNameAndPort) {
    connectHub(7, "SER7", "Hub7");
    send(EVT_CONNECTION_CHANGED, hubRecord(8, "", "NoSerial", 1));
    const struct {
        const char* hostPort;
        const char* serial;
        std::map<std::string, std::string> config;
        int reposted;
    } cases[] = {
        {"hub7:18574", "", {{"/Hubs/SER7", "N"}}, 7},
        {"hub7:18575", "", {}, -1},
        {"Hub7", "", {{"/Hubs/SER7", "N"}}, 7},
        {"", "SER7", {{"/Hubs/SER7", "N"}}, 7},
        {"", "SER9", {{"/Hubs/SER9", "N"}}, -1},
        {"other:1", "", {}, -1},
        // A hub without a serial number keeps its name for this session only.
        {"NoSerial", "", {}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostPort + std::string("/") + c.serial);
        // The config and the recorder are reset for each case, so the config and reposts compared
        // are this case's alone.
        app->configReset();
        recorder->clear();
        RenameServerPayload rename;
        rename.hostnameColonPort = c.hostPort;
        rename.serverSerial = c.serial;
        rename.serverName = "N";
        send(EVT_RENAME_HUB, rename);
        EXPECT_EQ(configFile(), c.config);
        const auto reposted = recorder->payloads<ConnectionEvent>(EVT_CONNECTION_CHANGED);
        if (c.reposted < 0) {
            EXPECT_TRUE(reposted.empty());
        } else {
            ASSERT_EQ(reposted.size(), 1u);
            EXPECT_EQ(reposted[0].connectionId, c.reposted);
            EXPECT_EQ(reposted[0].localName, "N");
        }
    }
}

}  // namespace
