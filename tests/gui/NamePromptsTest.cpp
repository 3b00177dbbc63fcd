// Local names: the prompt proposes the current name, and only a changed
// answer is posted, exactly as typed.
#include <gtest/gtest.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/RenameServerPayload.h"
#include "gui/MainWindowView.h"
#include "gui/SortedTreeCtrl.h"
#include "tests/gui/WindowCommandsFixture.h"

using namespace testing_support;

namespace {

// The prompt's message: the dialog's one static text.
wxString messageOf(wxDialog& dialog) {
    // Returns the label of the first wxStaticText among the dialog's direct children, so a prompt
    // with several static texts yields only the first.
    for (wxWindow* child : dialog.GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            return text->GetLabel();
    }
    // A dialog with no static text child gives an empty message, which then fails the tests'
    // message checks.
    return wxString();
}

// Fixture for the rename commands: each test feeds hub, group and device records, focuses a tree
// item, runs a menu command through prompt() and reads the posted payload from a MessageRecorder.
class NamePromptsTest : public WindowCommandsTest {
protected:
    // Runs the command with the prompt answered: OK with `typed` (or Cancel
    // when `cancel`). Returns the text the prompt proposed.
    wxString prompt(const char* item, const wxString& typed, bool cancel = false,
                    wxString* message = nullptr) {
        wxString proposed;
        // The expectation is set up before command() runs, so the text dialog the command opens is
        // answered by the lambda below; it leaves scope when prompt() returns.
        ModalExpectations modals{
            expectModal<wxTextEntryDialog>([&](wxTextEntryDialog& d) {
                // Read before SetValue replaces it, so the result is what the dialog offered, not
                // what was typed.
                proposed = d.GetValue();
                if (message)
                    *message = messageOf(d);
                EXPECT_EQ(d.GetTitle(), "Varnexa Manager");
                // The typed text is left in the dialog even on Cancel; only the returned id
                // decides whether the command uses it.
                d.SetValue(typed);
                return cancel ? wxID_CANCEL : wxID_OK;
            }),
        };
        command(item);
        // Stays empty if no text dialog opened.
        return proposed;
    }
};

TEST_F(NamePromptsTest, HubPromptProposesTheStoredNameElseTheHubsName) {
    const struct {
        const char* stored;  // "/Hubs/S7"
        const char* typed;
        bool cancel;
        const char* proposed;
        const char* posted;  // nullptr: nothing posted
    } cases[] = {
        {"", "VX02-Hub", false, "VX02-Hub", nullptr},  // unchanged: no key written
        {"", "Lab hub", false, "VX02-Hub", "Lab hub"},
        {"Lab hub", "VX02-Hub", false, "Lab hub", "VX02-Hub"},
        {"Lab hub", "Other", true, "Lab hub", nullptr},
        {"Lab hub", "", false, "Lab hub", ""},          // emptied: posted empty
        {"", "  a, b ", false, "VX02-Hub", "  a, b "},  // as typed
        {"", "lab hub", false, "VX02-Hub", "lab hub"},
    };
    // The hub is fed once; each case changes only the stored name and the answer.
    feed(hubRecord());
    MessageRecorder recorder({EVT_RENAME_HUB});
    for (const auto& c : cases) {
        // Written before the prompt opens, so each case's proposal reads this case's stored value.
        app->configWriteString("/Hubs/S7", c.stored);
        focus(hubItem());
        // Cleared per case so a post from an earlier case is not counted here.
        recorder.clear();
        wxString message;
        EXPECT_EQ(prompt("renameServerMenuItem", c.typed, c.cancel, &message), c.proposed);
        EXPECT_EQ(message, "Please enter a local name for this USB Hub");
        // Posts are delivered through the event queue; pumping first means a zero count really
        // means nothing was posted.
        pumpPending();
        if (!c.posted) {
            EXPECT_EQ(recorder.count(EVT_RENAME_HUB), 0u) << c.typed;
            continue;
        }
        ASSERT_EQ(recorder.count(EVT_RENAME_HUB), 1u) << c.typed;
        // Indexing [0] relies on the ASSERT_EQ above having stopped the case unless exactly one
        // rename arrived.
        const auto rename = recorder.payloads<RenameServerPayload>(EVT_RENAME_HUB)[0];
        EXPECT_EQ(rename.serverName, c.posted);
        EXPECT_EQ(rename.serverSerial, "S7");
        EXPECT_EQ(rename.hostnameColonPort, "");
    }
}

// In the first case a stored name exists but the record has no local name, and the nickname is
// still proposed; the third shows an empty stored value proposed once a local name exists.
TEST_F(NamePromptsTest, GroupPromptProposesTheNicknameUntilTheGroupHasALocalName) {
    const struct {
        const char* stored;     // "/Group/S7.4"
        const char* localName;  // the record's
        const char* proposed;
    } cases[] = {
        {"Stored", "", "Group 4"},  // no local name: the nickname, whatever is stored
        {"Stored", "Shown", "Stored"},
        {"", "Shown", ""},
    };
    feed(hubRecord());
    MessageRecorder recorder({EVT_SET_GROUP_NICKNAME});
    for (const auto& c : cases) {
        app->configWriteString("/Group/S7.4", c.stored);
        // The group is fed again in every case so its local name matches the row.
        GroupEvent group = groupRecord(4);
        group.localName = c.localName;
        feed(group);
        focus(groupItem(4));
        recorder.clear();
        wxString message;
        EXPECT_EQ(prompt("renameGroupMenuItem", "Printers", false, &message), c.proposed);
        EXPECT_EQ(message, "Please enter a local name for this group");
        // Every case posts, since "Printers" differs from each proposal.
        ASSERT_TRUE(recorder.waitFor(EVT_SET_GROUP_NICKNAME));
        const auto name = recorder.payloads<AddressConnIdStringPayload>(EVT_SET_GROUP_NICKNAME)[0];
        EXPECT_EQ(name.address, 4u);
        EXPECT_EQ(name.connectionId, 7);
        EXPECT_EQ(name.string, "Printers");
    }
}

TEST_F(NamePromptsTest, DevicePromptProposesStoredThenLocalThenProductName) {
    const struct {
        // Shown in the key as an unsigned decimal: 0x1234 gives 4660 and 0xffff gives 65535.
        uint16_t idVendor;
        const char* key;
        const char* stored;
        const char* localName;
        const char* proposed;
    } cases[] = {
        {0x1234, "/Device/4660.22136.D1", "Stored", "Local", "Stored"},
        {0x1234, "/Device/4660.22136.D1", "", "Local", "Local"},
        {0x1234, "/Device/4660.22136.D1", "", "", "Scanner"},
        {0xffff, "/Device/65535.22136.D1", "Big", "", "Big"},  // unsigned in the key
    };
    feed(hubRecord());
    feed(groupRecord(1));
    MessageRecorder recorder({EVT_SET_DEVICE_NICKNAME});
    for (const auto& c : cases) {
        app->configWriteString(c.key, c.stored);
        DeviceEvent device = deviceRecord(11, 1);
        device.idVendor = c.idVendor;
        device.localName = c.localName;
        feed(device);
        focus(deviceItem(11));
        recorder.clear();
        wxString message;
        EXPECT_EQ(prompt("deviceNicknameMenuItem", "Front scanner", false, &message), c.proposed)
            << c.key;
        EXPECT_EQ(message, "Please enter a local name for this device");
        ASSERT_TRUE(recorder.waitFor(EVT_SET_DEVICE_NICKNAME));
        const auto name = recorder.payloads<AddressConnIdStringPayload>(EVT_SET_DEVICE_NICKNAME)[0];
        EXPECT_EQ(name.address, 11u);
        EXPECT_EQ(name.connectionId, 7);
        EXPECT_EQ(name.string, "Front scanner");
        // Cleared so a stored name from this case does not decide a later case's proposal.
        app->configWriteString(c.key, "");
    }
}

// No ModalExpectations are set, so any prompt these commands opened would fail the test.
TEST_F(NamePromptsTest, APromptNeedsAnItemOfItsKind) {
    feed(hubRecord());
    feed(groupRecord(1));
    feed(deviceRecord(11, 1));
    MessageRecorder recorder({EVT_RENAME_HUB, EVT_SET_GROUP_NICKNAME, EVT_SET_DEVICE_NICKNAME});
    // No dialog may open: one would fail the test.
    focus(groupItem(1));
    command("renameServerMenuItem");
    command("deviceNicknameMenuItem");
    focus(hubItem());
    command("renameGroupMenuItem");
    // The tree root is not a hub, group or device item, so none of the three commands may prompt
    // for it.
    focus(tree().GetRootItem());
    command("renameServerMenuItem");
    command("renameGroupMenuItem");
    command("deviceNicknameMenuItem");
    pumpPending();
    EXPECT_TRUE(recorder.all().empty());
}

TEST_F(NamePromptsTest, TheMessageUsesWhatWasCopiedBeforeThePrompt) {
    feed(hubRecord());
    feed(groupRecord(1));
    feed(deviceRecord(11, 1));
    focus(deviceItem(11));
    MessageRecorder recorder({EVT_SET_DEVICE_NICKNAME});
    {
        ModalExpectations modals{
            expectModal<wxTextEntryDialog>([&](wxTextEntryDialog& d) {
                // The device goes while the prompt is open.
                feed(deviceRecord(11, 1, 0));
                // The address checked below is still 11 although the device is gone by now.
                d.SetValue("Gone scanner");
                return wxID_OK;
            }),
        };
        command("deviceNicknameMenuItem");
    }
    ASSERT_TRUE(recorder.waitFor(EVT_SET_DEVICE_NICKNAME));
    const auto name = recorder.payloads<AddressConnIdStringPayload>(EVT_SET_DEVICE_NICKNAME)[0];
    EXPECT_EQ(name.address, 11u);
    EXPECT_EQ(name.string, "Gone scanner");
}

TEST_F(NamePromptsTest, AHubsNameIsProposedWithoutControlCharacters) {
    ConnectionEvent hub = hubRecord();
    // The name carries an escape character; the proposal shows it as '?'.
    hub.serverName = "Hub\x1b[2J";
    feed(hub);
    focus(hubItem());
    MessageRecorder recorder({EVT_RENAME_HUB});
    // The answer equals the cleaned proposal, so it counts as unchanged.
    EXPECT_EQ(prompt("renameServerMenuItem", "Hub?[2J"), "Hub?[2J");
    pumpPending();
    EXPECT_EQ(recorder.count(EVT_RENAME_HUB), 0u);  // unchanged proposal
}

}  // namespace
