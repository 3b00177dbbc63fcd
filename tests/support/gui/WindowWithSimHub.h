#pragma once
// The window as the program starts it, against a simulated hub: the
// program's parts made as the window variant makes them (no control
// channel, no driver preload), with a configuration file and a log of the
// test's own, and a stand-in client driver for the USB side unless the
// test wants the program's own. Shut down as the program shuts down, but
// the end of the shut-down chain is taken by the test, which releases the
// parts itself instead of ending the process.
//
// Under a window manager: UnderAManager<a fixture derived from this one>,
// so that the manager is there before the window comes.

#include <wx/treebase.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Bus.h"
#include "core/LocalApplication.h"
#include "gui/GUIController.h"
#include "gui/MainWindowView.h"
#include "gui/SortedTreeCtrl.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/gui/GuiTest.h"

namespace testing_support {

// How the program is started: its settings and the parts that stand in for
// this computer's.
struct ProgramStart {
    ProgramStart(std::string clientId, std::string knownHubs)
        : clientId(std::move(clientId)), knownHubs(std::move(knownHubs)) {}

    // "/Settings/ClientId"; without one the window asks for it as it starts.
    std::string clientId;
    // "/Settings/ManualHubs": "HOST:PORT" entries separated by commas.
    std::string knownHubs;
    // Further sections of vnx.ini, written before [Settings].
    std::string otherSections;
    // The devices a stand-in client driver reports attached; it takes
    // whatever the connections hand it. None: the program's own driver.
    std::optional<unsigned> attachedDevices = 0U;
    // The program's bound on its whole shut-down, when not its own.
    std::optional<std::chrono::milliseconds> shutdownBound;
    // The folder of vnx.ini and vnx.log; empty: `home`.
    std::string folder;
};

class WindowWithSimHub : public GuiTest {
protected:
    // Shuts the program down when it still runs.
    void TearDown() override;

    // vnx-simhub as the hub "SimHub" with this serial and the further
    // arguments, in `hub`.
    void startHub(const std::string& serial, std::vector<std::string> args);
    // The program's parts, started, in `app`; its window shown, in `window`.
    void startProgram(const ProgramStart& start);
    // Shuts the program's parts down as the program does and releases them;
    // nothing when none run. The hub stays.
    void stopProgram();

    // What the tests read of the window, and its tree.
    MainWindowView view() const { return window->view(); }
    SortedTreeCtrl& tree() const { return *window->view().tree(); }
    // The item's text in the tree; "(no item)" for none.
    wxString text(const wxTreeItemId& item) const;
    // What the program has logged so far.
    std::string log() const;

    // This client uses the hub's group, as the user would with a
    // double-click on it.
    static void useGroup(uint32_t group, uint16_t connectionId);
    // A double-click on the item's text, through the display as a user's.
    void doubleClick(const wxTreeItemId& item);

    TempDir home;
    std::unique_ptr<hub_test::SimHubProcess> hub;
    std::unique_ptr<LocalApplication> app;
    GUIController* window = nullptr;

private:
    std::string folder_;
    BusBindings stopped_;
    bool managerDone_ = false;
};

}  // namespace testing_support
