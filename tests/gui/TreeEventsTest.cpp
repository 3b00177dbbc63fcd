// Sequences of hub, group and device records as the bus brings them, read
// back from the window's tree: placement, texts, images, order, moves and
// removals, and the status bar that counts the hubs.

#include <gtest/gtest.h>
#include <wx/statusbr.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Bus.h"
#include "core/records/GroupBindAckEvent.h"
#include "gui/MainWindowView.h"
#include "gui/SortedTreeCtrl.h"
#include "gui/TreeItemData.h"
#include "gui/TreeTexts.h"
#include "tests/gui/WindowCommandsFixture.h"

using namespace testing_support;

namespace {

class TreeEventsTest : public WindowCommandsTest {
protected:
    // The tree below the root as "text[image]" lines, indented by level.
    std::string outline() const {
        std::string out;
        const SortedTreeCtrl* tree = &this->tree();
        std::function<void(const wxTreeItemId&, int)> walk = [&](const wxTreeItemId& item,
                                                                 int level) {
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
                 child = tree->GetNextChild(item, cookie)) {
                out += std::string(level * 2, ' ') + tree->GetItemText(child).utf8_string() + "[" +
                       std::to_string(tree->GetItemImage(child)) + "]\n";
                walk(child, level + 1);
            }
        };
        walk(tree->GetRootItem(), 0);
        return out;
    }

    wxString status(int field) const { return view().status(field); }

    static GroupBindAckEvent bindAck(uint32_t group, int32_t error) {
        GroupBindAckEvent ack;
        ack.group = group;
        ack.connectionId = 7;
        ack.error = error;
        return ack;
    }

    const GroupEvent* groupData(uint8_t group) const {
        return recordOf<GroupEvent>(window->itemData(groupItem(group)));
    }

    static DeviceEvent named(DeviceEvent device, const char* product) {
        device.product = product;
        return device;
    }
};

TEST_F(TreeEventsTest, ADeviceBeforeItsGroupGetsANamelessGroupThatTheGroupsRecordNames) {
    feed(hubRecord());
    EXPECT_EQ(status(0), "Ready");
    feed(deviceRecord(5, 1));
    EXPECT_EQ(outline(), "VX02-Hub[18]\n  [16]\n    Scanner [4]\n");
    const GroupEvent* placeholder = groupData(1);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->nickname, "(noname)");
    EXPECT_EQ(placeholder->portmask, 0u);

    feed(groupRecord(1));
    EXPECT_EQ(outline(), "VX02-Hub[18]\n  Group 1 [16]\n    Scanner [4]\n");
    EXPECT_EQ(groupData(1)->nickname, "Group 1");

    // Group 0 is the hub's "no group": its devices are not shown, and a
    // device of a hub the tree does not hold is ignored.
    feed(deviceRecord(6, 0));
    feed(deviceRecord(7, 1, 1, true, 9));
    EXPECT_EQ(outline(), "VX02-Hub[18]\n  Group 1 [16]\n    Scanner [4]\n");
}

TEST_F(TreeEventsTest, DevicesMoveBetweenGroupsSortByTextAndGoWithStateZero) {
    feed(hubRecord());
    feed(groupRecord(2));
    feed(groupRecord(1));
    feed(named(deviceRecord(5, 1), "Zip drive"));
    feed(named(deviceRecord(6, 1), "Audio box"));
    feed(named(deviceRecord(7, 1), "audio box"));
    EXPECT_EQ(outline(),
              "VX02-Hub[18]\n"
              "  Group 1 [16]\n    Audio box [4]\n    Zip drive [4]\n    audio box [4]\n"
              "  Group 2 [16]\n");

    // A record naming another group moves the item; the old group keeps the
    // others. A new record of the same group relabels and re-sorts in place.
    feed(named(deviceRecord(5, 2), "Zip drive"));
    feed(named(deviceRecord(6, 1), "Tape"));
    EXPECT_EQ(outline(),
              "VX02-Hub[18]\n"
              "  Group 1 [16]\n    Tape [4]\n    audio box [4]\n"
              "  Group 2 [16]\n    Zip drive [4]\n");

    // State 0 removes a device; an emptied group stays until its own record
    // of state 0 takes it with its devices.
    feed(named(deviceRecord(5, 2, 0), "Zip drive"));
    feed(groupRecord(1, 0));
    EXPECT_EQ(outline(), "VX02-Hub[18]\n  Group 2 [16]\n");
    // A gone group the tree does not hold adds nothing.
    feed(groupRecord(3, 0));
    EXPECT_EQ(outline(), "VX02-Hub[18]\n  Group 2 [16]\n");
}

TEST_F(TreeEventsTest, HubsSortActiveFirstThenConnectingThenClosedEachByText) {
    auto hub = [](uint16_t id, int32_t state, const char* name, bool secure = true) {
        ConnectionEvent h = hubRecord(id, state);
        h.serverName = name;
        h.secure = secure;
        return h;
    };
    feed(hub(1, 5, "a"));
    feed(hub(2, 1, "b", false));
    feed(hub(3, 3, "C"));
    feed(hub(4, 1, "A"));
    EXPECT_EQ(outline(), "A[18]\nb[3]\nConnecting to C...[1]\na[17]\n");
    EXPECT_EQ(status(1), "2 Hubs active, 4 total");

    // Without local name, name and serial a hub reads its host and port.
    ConnectionEvent bare = hub(5, 1, "");
    bare.serverSerial.clear();
    feed(bare);
    EXPECT_EQ(tree().GetItemText(hubItem(5)), "hub7.example:18574");
    EXPECT_EQ(status(1), "3 Hubs active, 5 total");
}

TEST_F(TreeEventsTest, AHubThatLeavesLosesItsItemsAHiddenOneVanishes) {
    feed(hubRecord());
    feed(groupRecord(1));
    feed(deviceRecord(5, 1));
    EXPECT_EQ(status(1), "1 Hub active, 1 total");
    EXPECT_TRUE(tree().IsExpanded(tree().GetRootItem()));

    // Ended: the red cross without children, until a refresh.
    feed(hubRecord(7, 5));
    EXPECT_EQ(outline(), "VX02-Hub[17]\n");
    EXPECT_EQ(status(1), "0 Hubs active, 1 total");
    // Back: its records fill it again.
    feed(hubRecord(7, 1));
    feed(groupRecord(1));
    feed(deviceRecord(5, 1));
    EXPECT_EQ(outline(), "VX02-Hub[18]\n  Group 1 [16]\n    Scanner [4]\n");

    // Hidden (close reason 4): the item goes with everything below it.
    ConnectionEvent hidden = hubRecord(7, 5);
    hidden.clientError = 4;
    feed(hidden);
    EXPECT_EQ(outline(), "");
    EXPECT_EQ(status(1), "0 Hubs active, 0 total");

    // With "/General/HideUnathorized" an ended hub goes at once.
    app->configWriteBool("/General/HideUnathorized", true);
    feed(hubRecord(8, 1));
    feed(hubRecord(8, 6));
    EXPECT_EQ(outline(), "");
}

TEST_F(TreeEventsTest, AGroupFollowsItsRecordsAfterABindAcknowledgement) {
    feed(hubRecord());
    feed(groupRecord(1));
    // A refused bind leaves the group as its last record showed it.
    postMessage(EVT_GROUP_BIND_ACK, bindAck(1, 3));
    pumpPending();
    EXPECT_EQ(groupData(1)->state, 1);
    // A successful one makes it ours until its next record says otherwise.
    postMessage(EVT_GROUP_BIND_ACK, bindAck(1, 0));
    pumpPending();
    EXPECT_EQ(groupData(1)->state, 2);
    EXPECT_EQ(groupData(1)->boundConnectionUUID, groupData(1)->connectionUUID);
    EXPECT_EQ(tree().GetItemText(groupItem(1)), "Group 1 ");
    feed(groupRecord(1, 2, false));
    EXPECT_EQ(groupData(1)->state, 2);
    EXPECT_NE(groupData(1)->boundConnectionUUID, groupData(1)->connectionUUID);
    EXPECT_TRUE(tree().GetItemText(groupItem(1)).StartsWith("Group 1 (In use by"));
}

TEST_F(TreeEventsTest, CollapsingTheRootExpandsEverythingAgain) {
    feed(hubRecord());
    feed(groupRecord(1));
    feed(deviceRecord(5, 1));
    const wxTreeItemId root = tree().GetRootItem();
    tree().Collapse(root);
    pumpPending();
    EXPECT_TRUE(tree().IsExpanded(root));
    EXPECT_TRUE(tree().IsExpanded(hubItem()));
    EXPECT_TRUE(tree().IsExpanded(groupItem(1)));
    // Other items collapse as usual.
    tree().Collapse(groupItem(1));
    pumpPending();
    EXPECT_FALSE(tree().IsExpanded(groupItem(1)));
}

TEST_F(TreeEventsTest, TheRootLabelCarriesTheFindersStatus) {
    postMessageString(EVT_UPDATE_ROOT_LABEL, "(searching)");
    pumpPending();
    EXPECT_EQ(tree().GetItemText(tree().GetRootItem()), "Varnexa Hubs (searching)");
}

}  // namespace
