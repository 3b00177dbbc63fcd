// Addresses of devices, groups and hubs as every command that takes one
// reads them, with each command's own spelling of the address error, and
// the naming and information commands.

#include <gtest/gtest.h>

#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/RenameServerPayload.h"
#include "tests/control/CommandFixture.h"

using namespace control_testing;
using namespace testing_support;

namespace {

const char* const kUpper = "ERROR: Invalid address";
const char* const kLower = "ERROR: invalid address";

class AddressCommandsTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        startInstance(true);
        addHubs();
    }
};

TEST_F(AddressCommandsTest, RefusedAddressesGiveEachCommandsErrorAndPostNothing) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        // Digits only: no sign, no blank, no hexadecimal, something after the dot.
        {"CONNECT DEVICE,VX02-Hub.-1", kUpper},
        {"CONNECT DEVICE,-1", kUpper},
        {"CONNECT DEVICE,VX02-Hub.+1201", kUpper},
        {"CONNECT DEVICE,VX02-Hub. 1201", kUpper},
        {"CONNECT DEVICE,VX02-Hub.", kUpper},
        {"CONNECT DEVICE,", kUpper},
        {"DISCONNECT DEVICE,VX02-Hub.12ab", kLower},
        {"DEVICE INFO,VX02-Hub.12ab", kLower},
        {"DEVICE NAME,VX02-Hub.0x4b1,Disk", kUpper},
        // Values that would wrap to another device or hub.
        {"CONNECT DEVICE,VX02-Hub.4294968497", kUpper},
        {"DISCONNECT DEVICE,281474976711857", kLower},
        {"DEVICE INFO,18446744073709551617", kLower},
        // Hubs that are not connected.
        {"CONNECT DEVICE,NoSuchHub.1201", kUpper},
        {"HUB INFO,NoSuchHub", kLower},
        {"AUTOCONNECT HUB,NoSuchHub", kUpper},
        {"AUTOCONNECT CLEAR HUB,NoSuchHub", kUpper},
        // Groups: a hub form, from 1 to 255.
        {"CONNECT GROUP,VX02-Hub.0", kUpper},
        {"GROUP INFO,VX02-Hub.0", kLower},
        {"CONNECT GROUP,VX02-Hub.256", kUpper},
        {"DISCONNECT GROUP,VX02-Hub.257", kLower},
        {"GROUP NAME,VX02-Hub.300,Big", kUpper},
        {"AUTOCONNECT GROUP,VX02-Hub.0", kUpper},
        {"AUTOCONNECT CLEAR GROUP,VX02-Hub.999", kUpper},
        {"CONNECT GROUP,1", kUpper},
        {"CONNECT GROUP,,VX02-Hub.1", kUpper},
        {"GROUP INFO,VX02-Hub.-1", kLower},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    pumpPending();
    EXPECT_EQ(server->waiterCount(), 0u);
    for (int id : {EVT_USE_DEVICE, EVT_STOP_USING_DEVICE, EVT_USE_GROUP, EVT_STOP_USING_GROUP,
                   EVT_SET_DEVICE_NICKNAME, EVT_SET_GROUP_NICKNAME, EVT_SEND_DEVICE_PASSWORD})
        EXPECT_EQ(recorder->count(id), 0u) << messageIdName(id);
}

TEST_F(AddressCommandsTest, EveryFormOfAnAddressNamesTheSameDevice) {
    const wxString info = reply("DEVICE INFO,VX02-Hub.1201");
    EXPECT_TRUE(info.StartsWith("ADDRESS: VX02-Hub.1201\n")) << info;
    EXPECT_TRUE(info.EndsWith("IN USE BY: YOU\n")) << info;
    // The hub name ignoring case, and the number form (2^32 + 1201).
    EXPECT_EQ(reply("device info , vx02-hub.1201"), info);
    EXPECT_EQ(reply("DEVICE INFO,4294968497"), info);
    // The other hub's device with the same address.
    EXPECT_TRUE(
        reply("DEVICE INFO,VX02-Hub.local.1201").StartsWith("ADDRESS: VX02-Hub.local.1201"));
    // A valid address of a device the model does not hold: an empty text.
    EXPECT_EQ(reply("DEVICE INFO,VX02-Hub.7"), "");

    EXPECT_TRUE(reply("GROUP INFO,VX02-Hub.2").StartsWith("ADDRESS: VX02-Hub.2\nGROUP: 2\n"));
    EXPECT_TRUE(reply("HUB INFO,vx02-hub").StartsWith("NAME: VX02-Hub\n"));
    EXPECT_TRUE(reply("HUB INFO,VX02-Hub.local").StartsWith("NAME: VX02-Hub.local\n"));
}

TEST_F(AddressCommandsTest, NamesReachTheModel) {
    EXPECT_EQ(reply("DEVICE NAME,VX02-Hub.1202,Disk, left"), "OK");
    EXPECT_EQ(reply("GROUP NAME,VX02-Hub.2,Bench"), "OK");
    EXPECT_EQ(reply("HUB NAME,VX02-Hub,Lab hub"), "OK");
    pumpPending();
    const auto device = recorder->payloads<AddressConnIdStringPayload>(EVT_SET_DEVICE_NICKNAME);
    ASSERT_EQ(device.size(), 1u);
    EXPECT_EQ(device[0].string, "Disk");
    const auto rename = recorder->payloads<RenameServerPayload>(EVT_RENAME_HUB);
    ASSERT_EQ(rename.size(), 1u);
    EXPECT_EQ(rename[0].hostnameColonPort, "VX02-Hub");
    EXPECT_EQ(rename[0].serverSerial, "");
    EXPECT_EQ(rename[0].serverName, "Lab hub");

    const wxString list = reply("LIST");
    EXPECT_NE(list.Find("Device 1202 \"Disk\" (VX02-Hub.1202)"), wxNOT_FOUND) << list;
    EXPECT_NE(list.Find("Group 2 \"Bench\" (VX02-Hub.2)"), wxNOT_FOUND) << list;
    EXPECT_NE(list.Find("VX02-Hub \"Lab hub\" (vx02-hub.local.:18574)"), wxNOT_FOUND) << list;
}

}  // namespace
