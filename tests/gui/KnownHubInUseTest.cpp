// Removing a known hub whose devices this client uses ends that use and the
// hub's connection, as hiding it does: the window asks first whether to
// remove it (not whether to hide it). The question starts on No (the
// keyboard on the No button, the default), so a Return or a space typed at
// once keeps the hub, its connection and its device in use; Alt+Y removes
// it. A hub with nothing in use goes at once.
//
// The program's parts are started as the window variant starts them, against
// a simulated hub in a process of its own whose device this client uses,
// under a window manager, and driven from the keyboard.

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

// After the message dialog it extends; it does not include it itself.
// clang-format off
#include <wx/generic/msgdlgg.h>
// clang-format on

#include <functional>
#include <string>
#include <vector>

#include "core/Bus.h"
#include "core/ConfigKeys.h"
#include "core/LocalApplication.h"
#include "core/payloads/HostPortPayload.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/RecordStates.h"
#include "gui/GUIController.h"
#include "gui/MainWindowView.h"
#include "gui/TreeItemData.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/gui/UnderAManager.h"
#include "tests/support/gui/WindowWithSimHub.h"

using namespace testing_support;

namespace {

class KnownHubInUseTest : public WindowWithSimHub {
protected:
    void SetUp() override {
        WindowWithSimHub::SetUp();
        ASSERT_NO_FATAL_FAILURE(startHub("SIM-K", {"--devices", "1"}));
        ProgramStart program("known-hub-test", hub->address() + ",other.example:18574");
        program.attachedDevices = 1;
        ASSERT_NO_FATAL_FAILURE(startProgram(program));
        ASSERT_TRUE(pumpUntil([this] { return window->view().frame()->IsActive(); }));

        // This client uses the hub's device, as the user would with a
        // double-click.
        ASSERT_TRUE(pumpUntil([this] { return window->findDeviceItem(1, 1).IsOk(); }))
            << readFile(home.file("vnx.log"));
        useGroup(1, 1);
        ASSERT_TRUE(pumpUntil([this] { return deviceInUse(); })) << readFile(home.file("vnx.log"));
    }

    bool deviceInUse() const {
        return text(window->findDeviceItem(1, 1)).EndsWith("(In use by you)");
    }

    // The state of the hub's connection as the window shows it; Ended once
    // its item has gone.
    ConnectionPhase hubPhase() const {
        const auto* record =
            recordOf<ConnectionEvent>(window->itemData(window->findConnectionItem(1)));
        return record ? static_cast<ConnectionPhase>(record->state) : ConnectionPhase::Ended;
    }

    wxString knownHubs() const { return app->configReadString(config::kManualHubs.key, ""); }

    wxUIActionSimulator user;
};

using KnownHubInUseUnderAManagerTest = UnderAManager<KnownHubInUseTest>;

std::vector<wxString> rowsOf(const wxListBox* list) {
    std::vector<wxString> rows;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        rows.push_back(list->GetString(i));
    return rows;
}

// The rows selected in a list of several selections.
std::vector<wxString> selectedRows(const wxListBox* list) {
    wxArrayInt selected;
    list->GetSelections(selected);
    std::vector<wxString> rows;
    for (int row : selected)
        rows.push_back(list->GetString(static_cast<unsigned>(row)));
    return rows;
}

TEST_F(KnownHubInUseUnderAManagerTest, RemovingAHubInUseAsksFirstAndStartsOnNo) {
    const wxString inUse = wxString::FromUTF8(hub->address());
    const wxString other = "other.example:18574";
    MessageRecorder removals({EVT_REMOVE_KNOWN_HUB});
    const struct {
        const char* answer;
        std::function<void()> type;
        bool removes;
    } answers[] = {
        // Return presses the focused button, else the default one; a space
        // only the focused one.
        {"Return at once", [this] { user.Char(WXK_RETURN); }, false},
        {"a space at once", [this] { user.Char(WXK_SPACE); }, false},
        {"Alt+Y", [this] { user.Char('y', wxMOD_ALT); }, true},
    };
    bool closed = false;
    ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
        auto* list = XRCCTRL(d, "listBox", wxListBox);
        EXPECT_TRUE(pumpUntil([&] { return d.IsActive() && wxWindow::FindFocus() == list; }))
            << "the known hubs dialog has not the keys";
        for (const auto& a : answers) {
            SCOPED_TRACE(a.answer);
            // The keys are on the first row, the hub in use, and select it.
            EXPECT_TRUE(
                pumpUntil([&] { return selectedRows(list) == std::vector<wxString>{inUse}; }));
            wxString asked;
            {
                ModalExpectations question{
                    expectModalShown<wxGenericMessageDialog>([&](wxGenericMessageDialog& box) {
                        asked = box.GetMessage();
                        EXPECT_TRUE(pumpUntil([&box] { return box.IsActive(); }))
                            << "the manager did not hand the box the keyboard";
                        EXPECT_TRUE(pumpUntil([&box] {
                            return wxWindow::FindFocus() == box.FindWindow(wxID_NO);
                        })) << "the keys do not start on No";
                        saveScreenshot(&box, "remove-known-hub-in-use-question");
                        a.type();
                        EXPECT_TRUE(pumpUntil([&box] { return !box.IsModal(); }))
                            << "the box stayed open";
                        return wxID_CANCEL;  // only if it stayed open
                    })};
                user.Char(WXK_DELETE);
                EXPECT_TRUE(pumpUntil([&] { return question.remaining() == 0; }));
            }
            settleWindows();
            EXPECT_EQ(asked, "Devices of this hub are in use.\n\nRemove the hub anyway?");
            if (a.removes) {
                EXPECT_EQ(rowsOf(list), std::vector<wxString>{other});
                EXPECT_TRUE(pumpUntil([&] { return knownHubs() == other; })) << knownHubs();
                // The hub's connection, and with it the use of its device,
                // ends.
                EXPECT_TRUE(pumpUntil([&] { return hubPhase() == ConnectionPhase::Ended; }));
            } else {
                EXPECT_EQ(removals.count(EVT_REMOVE_KNOWN_HUB), 0U);
                EXPECT_EQ(rowsOf(list), (std::vector<wxString>{inUse, other}));
                EXPECT_EQ(knownHubs(), inUse + "," + other);
                EXPECT_EQ(hubPhase(), ConnectionPhase::LoggedIn);
                EXPECT_TRUE(deviceInUse());
            }
            EXPECT_TRUE(pumpUntil([&] { return d.IsActive() && wxWindow::FindFocus() == list; }))
                << "the keys did not come back to the list";
        }
        // A hub with nothing in use goes without a question (the guard fails
        // any box nobody expects).
        EXPECT_TRUE(pumpUntil([&] { return selectedRows(list) == std::vector<wxString>{other}; }));
        user.Char(WXK_DELETE);
        EXPECT_TRUE(pumpUntil([&] { return list->IsEmpty() && knownHubs().empty(); }));
        user.Char(WXK_ESCAPE);
        closed = pumpUntil([&] { return !d.IsModal(); });
        return wxID_CANCEL;  // only if it stayed open
    })};
    user.Char('d', wxMOD_CONTROL);
    EXPECT_TRUE(pumpUntil([&] { return modals.remaining() == 0; }));
    EXPECT_TRUE(closed) << "Escape did not close the known hubs dialog";
    const std::vector<HostPortPayload> removed =
        removals.payloads<HostPortPayload>(EVT_REMOVE_KNOWN_HUB);
    ASSERT_EQ(removed.size(), 2U);
    EXPECT_EQ(removed[0].host + wxString::Format(":%d", int(removed[0].port)), inUse);
    EXPECT_EQ(removed[1].host, "other.example");
}

}  // namespace
