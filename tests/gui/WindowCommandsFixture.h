#pragma once
// A window controller on the test display with an in-memory configuration,
// fed with hub, group and device records through the bus as the core feeds
// it, for the tests of menus, commands, prompts and message boxes.

#include <wx/treebase.h>

#include <array>
#include <cstdint>
#include <memory>

#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"
#include "gui/GUIController.h"
#include "gui/MainWindowView.h"
#include "gui/SortedTreeCtrl.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/TempHome.h"
#include "tests/support/gui/GuiTest.h"

namespace testing_support {

// Answers the connection's peer address as a running connection would.
class PeerApplication : public FakeApplication {
public:
    using FakeApplication::FakeApplication;
    wxString getConnectionIpAsString(uint16_t) override { return peerAddress; }
    wxString peerAddress;
};

// This client's connection UUID and another client's.
extern const std::array<uint8_t, 16> kOurUuid;
extern const std::array<uint8_t, 16> kOtherUuid;

// Records as a hub sends them: hub 7 "VX02-Hub" (serial "S7"), logged in.
ConnectionEvent hubRecord(uint16_t connectionId = 7, int32_t state = 1);
// A group of hub 7 in a state (0 gone, 1 free, 2 in use), held by us or not.
GroupEvent groupRecord(uint8_t group, uint8_t state = 1, bool mine = true,
                       uint16_t connectionId = 7);
// A device of that group.
DeviceEvent deviceRecord(uint32_t address, uint8_t group, uint8_t state = 1, bool mine = true,
                         uint16_t connectionId = 7);

class WindowCommandsTest : public GuiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Posts the record and lets the window handle it.
    void feed(const ConnectionEvent& hub);
    void feed(const GroupEvent& group);
    void feed(const DeviceEvent& device);

    wxTreeItemId hubItem(uint16_t connectionId = 7) const;
    wxTreeItemId groupItem(uint8_t group, uint16_t connectionId = 7) const;
    wxTreeItemId deviceItem(uint32_t address, uint16_t connectionId = 7) const;

    // What the tests read of the window, and its tree.
    MainWindowView view() const { return window->view(); }
    SortedTreeCtrl& tree() const { return *window->view().tree(); }

    // Makes the item the only selected and the focused one, as a click does.
    void focus(const wxTreeItemId& item);
    // A command of the menu bar or a context menu, as the toolkit sends it
    // to the frame.
    void command(const char* itemName);

    TempDir home;
    std::unique_ptr<PeerApplication> app;
    std::unique_ptr<GUIController> window;
};

}  // namespace testing_support
