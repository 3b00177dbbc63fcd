// Where the window's dialogs open: every one centred on the window it
// belongs to, not wherever the desktop would put it.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

#include <functional>
#include <string>

#include "core/Bus.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/RequestDevicePasswordPayload.h"
#include "gui/AddHubDialog.h"
#include "gui/MainWindowView.h"
#include "gui/StatisticsViewer.h"
#include "tests/gui/WindowCommandsFixture.h"

using namespace testing_support;

namespace {

wxPoint centreOf(const wxWindow* window) {
    const wxRect place = window->GetScreenRect();
    return place.GetPosition() + place.GetSize() / 2;
}

// Centred within a pixel or two (sizes of odd width round down).
void expectCentredOn(const wxWindow* dialog, const wxWindow* parent, const std::string& what) {
    const wxPoint offset = centreOf(dialog) - centreOf(parent);
    EXPECT_LE(std::abs(offset.x), 2) << what << " x";
    EXPECT_LE(std::abs(offset.y), 2) << what << " y";
}

class DialogPlacementTest : public WindowCommandsTest {
protected:
    void SetUp() override {
        WindowCommandsTest::SetUp();
        view().frame()->Show();
        ASSERT_TRUE(waitShown(view().frame()));
        // Off the screen's centre, so that centring on the screen would show.
        view().frame()->Move(40, 60);
        settleWindows();
    }

    // A modal dialog of this program, checked once it is on screen and then
    // closed.
    ExpectedModal centredOn(const wxWindow* parent, const std::string& what,
                            std::function<void(wxDialog&)> inside = nullptr) {
        return expectModalShown<wxDialog>([=](wxDialog& d) {
            expectCentredOn(&d, parent, what);
            if (inside)
                inside(d);
            return wxID_CANCEL;
        });
    }
};

TEST_F(DialogPlacementTest, EveryDialogOpensCentredOnItsWindow) {
    const wxFrame* main = view().frame();
    feed(hubRecord());
    feed(groupRecord(1));
    feed(deviceRecord(11, 1));
    const struct {
        const char* what;
        std::function<void()> open;
        std::function<ExpectedModal()> expected;  // null: a window that is not modal
    } cases[] = {
        {"hidden hubs and their add dialog", [this] { command("menuHideHubs"); },
         [&] {
             return centredOn(main, "hidden hubs", [](wxDialog& d) {
                 ModalExpectations add{expectModalShown<AddHubDialog>([&d](AddHubDialog& a) {
                     expectCentredOn(&a, &d, "add hidden hub");
                     return wxID_CANCEL;
                 })};
                 click(dynamic_cast<wxButton*>(d.FindWindow(XRCID("addButton"))));
             });
         }},
        {"known hubs", [this] { command("menuSpecifyHubs"); },
         [&] { return centredOn(main, "known hubs"); }},
        {"settings and the restore question", [this] { command("menuItemPref"); },
         [&] {
             return centredOn(main, "settings", [main](wxDialog& d) {
                 ModalExpectations restore{expectModalShown<wxDialog>([main](wxDialog& r) {
                     expectCentredOn(&r, main, "restore defaults");
                     return wxID_CANCEL;
                 })};
                 click(XRCCTRL(d, "settingsDefaultsButton", wxButton));
             });
         }},
        {"hub credentials", [this] { command("menuEnterHubCredentials"); },
         [&] { return centredOn(main, "hub credentials"); }},
        {"about", [] { postMessage(EVT_SHOW_ABOUT); }, [&] { return centredOn(main, "about"); }},
        {"device password",
         [] {
             RequestDevicePasswordPayload ask;
             ask.address = 11;
             ask.connectionId = 7;
             postMessage(EVT_REQUEST_DEVICE_PASSWORD, ask);
         },
         [&] { return centredOn(main, "device password"); }},
        {"local name",
         [this] {
             focus(hubItem());
             command("renameServerMenuItem");
         },
         [&] { return centredOn(main, "local name"); }},
        {"statistics", [] { postMessage(EVT_SHOW_LATENCY_GRAPH); }, nullptr},
        {"message list",
         [] {
             postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX,
                         MessageBoxEvent("a message", kErrorBoxStyle));
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.expected) {
            ModalExpectations modals{c.expected()};
            c.open();
            pumpUntil([&] { return modals.remaining() == 0; });
            settleWindows();
        } else {
            c.open();
            pumpPending();
        }
    }
    ASSERT_NE(view().latencyWindow(), nullptr);
    ASSERT_TRUE(waitShown(view().latencyWindow()));
    expectCentredOn(view().latencyWindow(), main, "statistics");
    ASSERT_TRUE(waitShown(view().messageList()));
    expectCentredOn(view().messageList(), main, "message list");
}

}  // namespace
