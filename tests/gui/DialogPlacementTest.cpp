// Where the window's dialogs open: every one centred on the window it
// belongs to, not wherever the desktop would put it; measured as the X
// server has the windows, on a bare display and under a window manager
// (which frames them and places them by its own rules).

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/textdlg.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <functional>
#include <memory>
#include <string>

#include "core/Bus.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/RequestDevicePasswordPayload.h"
#include "gui/AddHubDialog.h"
#include "gui/AskYesNo.h"
#include "gui/CustomLogViewerController.h"
#include "gui/MainWindowView.h"
#include "gui/StatisticsViewer.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/gui/WindowManager.h"

using namespace testing_support;

namespace {

wxPoint centreOf(const wxRect& place) {
    return place.GetPosition() + place.GetSize() / 2;
}

// Centred within a pixel or two (sizes of odd width round down), as placed
// on the screen: a window manager places a new window after the program has
// shown it, so the placement is awaited (with the deadline of every wait)
// before it is judged. It is judged once the program knows the window's
// frame (its outer size is the one on the screen): until then the window
// may still change its outer size and be centred anew.
void expectCentredOn(wxTopLevelWindow* dialog, wxTopLevelWindow* parent, const std::string& what) {
    wxPoint offset;
    pumpUntil([&] {
        const wxRect placed = placedFrame(dialog);
        offset = centreOf(placed) - centreOf(placedFrame(parent));
        return !placed.IsEmpty() && placed.GetSize() == dialog->GetSize() &&
               std::abs(offset.x) <= 2 && std::abs(offset.y) <= 2;
    });
    const wxRect placed = placedFrame(dialog);
    EXPECT_FALSE(placed.IsEmpty()) << what << " is not on screen";
    EXPECT_EQ(placed.GetSize(), dialog->GetSize()) << what << ": its frame is not the one shown";
    EXPECT_LE(std::abs(offset.x), 2) << what << " x, placed at " << placed.x << "," << placed.y
                                     << " size " << placed.width << "x" << placed.height;
    EXPECT_LE(std::abs(offset.y), 2) << what << " y, placed at " << placed.x << "," << placed.y
                                     << " size " << placed.width << "x" << placed.height;
}

class DialogPlacementTest : public WindowCommandsTest {
protected:
    void SetUp() override {
        WindowCommandsTest::SetUp();
        view().frame()->Show();
        ASSERT_TRUE(waitShown(view().frame()));
        // Off the screen's centre, so that centring on the screen would show.
        moveMainWindow({40, 60});
    }

    // Moves the window and waits until it is there (a window manager moves
    // it when it gets to the request).
    void moveMainWindow(const wxPoint& to) {
        view().frame()->Move(to);
        EXPECT_TRUE(pumpUntil([&] { return placedFrame(view().frame()).GetPosition() == to; }))
            << "the window did not move to " << to.x << "," << to.y;
        settleWindows();
    }

    void everyDialogOpensCentredEveryTime();
    void theKnownHubsDialogAfterARefusalBoxOpensCentred();

    // A modal dialog of this program, checked once it is on screen and then
    // closed.
    ExpectedModal centredOn(wxTopLevelWindow* parent, const std::string& what,
                            std::function<void(wxDialog&)> inside = nullptr) {
        return expectModalShown<wxDialog>([=](wxDialog& d) {
            expectCentredOn(&d, parent, what);
            if (inside)
                inside(d);
            return wxID_CANCEL;
        });
    }
};

// Each window, opened three times in a row, and the add dialog also once it
// has grown behind "&Advanced" and shrunk again.
void DialogPlacementTest::everyDialogOpensCentredEveryTime() {
    wxFrame* main = view().frame();
    feed(hubRecord());
    feed(groupRecord(1));
    feed(deviceRecord(11, 1));
    const struct {
        const char* what;
        std::function<void()> open;
        std::function<ExpectedModal()> expected;  // null: a window that is not modal
    } cases[] = {
        {"hidden hubs and their add dialog, grown and shrunk", [this] { command("menuHideHubs"); },
         [&] {
             return centredOn(main, "hidden hubs", [](wxDialog& d) {
                 ModalExpectations add{expectModalShown<AddHubDialog>([&d](AddHubDialog& a) {
                     expectCentredOn(&a, &d, "add hidden hub");
                     const int narrow = a.GetSize().GetWidth();
                     click(a.advancedButton());
                     settleWindows();
                     EXPECT_GT(a.GetSize().GetWidth(), narrow) << "the port row did not widen it";
                     expectCentredOn(&a, &d, "add hidden hub, grown");
                     click(a.advancedButton());
                     settleWindows();
                     expectCentredOn(&a, &d, "add hidden hub, shrunk");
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
        {"a box",
         [] {
             postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                         MessageBoxEvent("a box", kInformationBoxStyle));
         },
         [&] { return centredOn(main, "a box"); }},
        {"a question", [main] { askYesNo("a question?", wxICON_QUESTION, main); },
         [&] { return centredOn(main, "a question"); }},
        {"statistics", [] { postMessage(EVT_SHOW_LATENCY_GRAPH); }, nullptr},
        {"system messages", [] { postMessage(EVT_SHOW_LOG_VIEWER); }, nullptr},
        {"message list",
         [] {
             postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX,
                         MessageBoxEvent("a message", kErrorBoxStyle));
         },
         nullptr},
    };
    // The window moves between the rounds: each opening follows it.
    // The system messages window, wider than the window, stays on the screen.
    const wxPoint places[] = {{200, 100}, {260, 140}, {160, 60}};
    for (int round = 1; round <= 3; ++round) {
        moveMainWindow(places[round - 1]);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", time " + std::to_string(round));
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
        // The windows that are not modal, then closed as the user closes
        // them, for the next time.
        struct Shown {
            const char* what;
            wxTopLevelWindow* window;
        };
        for (const Shown& shown : {Shown{"statistics", view().latencyWindow()},
                                   Shown{"system messages", &view().systemMessages()->dialog},
                                   Shown{"message list", view().messageList()}}) {
            SCOPED_TRACE(std::string(shown.what) + ", time " + std::to_string(round));
            ASSERT_NE(shown.window, nullptr);
            ASSERT_TRUE(waitShown(shown.window));
            expectCentredOn(shown.window, main, shown.what);
            shown.window->Close();
            settleWindows();
        }
        // Closed: the statistics window goes, the others hide.
        EXPECT_FALSE(view().systemMessages()->dialog.IsShown());
        EXPECT_FALSE(view().messageList()->IsShown());
        EXPECT_EQ(view().latencyWindow(), nullptr);
    }
}

// A refusal box over the known hubs dialog (Remove with nothing selected):
// the dialog opened again afterwards is still centred on the window.
void DialogPlacementTest::theKnownHubsDialogAfterARefusalBoxOpensCentred() {
    wxFrame* main = view().frame();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        wxString told;
        ModalExpectations modals{
            centredOn(main, "known hubs",
                      [&told](wxDialog& d) {
                          ModalExpectations box{expectMessageBox(wxID_OK, &told)};
                          click(dynamic_cast<wxButton*>(d.FindWindow(XRCID("delButton"))));
                          // The box is the window's answer to a message.
                          pumpUntil([&box] { return box.remaining() == 0; });
                      }),
        };
        command("menuSpecifyHubs");
        pumpUntil([&] { return modals.remaining() == 0; });
        settleWindows();
        EXPECT_EQ(told, "Please select an item from the list before clicking the Remove button.");
    }
}

// The same under a window manager, as users have it: the manager frames
// every window and places new ones by its own rules.
class DialogPlacementUnderAManagerTest : public DialogPlacementTest {
protected:
    void SetUp() override {
        if (const std::string why = whyNoManagerOfItsOwn(); !why.empty())
            GTEST_SKIP() << why;
        // Running before the first window comes, as on a desktop.
        manager_ = std::make_unique<WindowManager>();
        ASSERT_TRUE(manager_->ok()) << "openbox did not start on the test display";
        DialogPlacementTest::SetUp();
    }
    void TearDown() override {
        DialogPlacementTest::TearDown();
        manager_.reset();
    }

private:
    std::unique_ptr<WindowManager> manager_;
};

// Keeping a window centred answers the manager's placing, never the user's:
// a window dragged elsewhere by its title bar stays where it was dropped,
// and one made larger by its corner keeps its place.
TEST_F(DialogPlacementUnderAManagerTest, AWindowTheUserMovedOrResizedStaysAsTheyLeftIt) {
    wxFrame* main = view().frame();
    moveMainWindow({200, 100});
    postMessage(EVT_SHOW_LOG_VIEWER);
    wxTopLevelWindow* messages = &view().systemMessages()->dialog;
    ASSERT_TRUE(waitShown(messages));
    expectCentredOn(messages, main, "system messages");
    saveScreenshotOfArea(wxDisplay().GetGeometry(), "system-messages-under-a-manager");
    // Each drag stays away from the screen's and the main window's edges,
    // which the manager snaps a dragged window or edge to.
    const struct {
        const char* what;
        std::function<wxPoint(const wxRect&)> grip;  // where the drag starts
        wxPoint by;
        std::function<wxRect(const wxRect&, const wxPoint&)> expected;
    } drags[] = {
        {"moved by its title bar",
         [](const wxRect& r) { return wxPoint(r.x + r.width / 2, r.y + 8); },
         {-50, 40},
         [](const wxRect& r, const wxPoint& by) {
             return wxRect(r.GetPosition() + by, r.GetSize());
         }},
        {"made larger by its lower right corner",
         [](const wxRect& r) { return r.GetBottomRight() - wxPoint(1, 1); },
         {40, 60},
         [](const wxRect& r, const wxPoint& by) {
             return wxRect(r.GetPosition(), r.GetSize() + wxSize(by.x, by.y));
         }},
    };
    const auto near = [](const wxRect& a, const wxRect& b) {
        return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2 &&
               std::abs(a.width - b.width) <= 2 && std::abs(a.height - b.height) <= 2;
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.what);
        const wxRect before = placedFrame(messages);
        const wxPoint grip = d.grip(before);
        wxUIActionSimulator mouse;
        mouse.MouseMove(grip);
        settleWindows();
        mouse.MouseDown();
        settleWindows();
        constexpr int kSteps = 5;
        for (int step = 1; step <= kSteps; ++step) {
            mouse.MouseMove(grip + wxPoint(d.by.x * step / kSteps, d.by.y * step / kSteps));
            settleWindows();
        }
        mouse.MouseUp();
        const wxRect dropped = d.expected(before, d.by);
        EXPECT_TRUE(pumpUntil([&] { return near(placedFrame(messages), dropped); }))
            << "the drag did not take";
        // Whatever the window still had to answer is answered.
        settleWindows();
        const wxRect at = placedFrame(messages);
        EXPECT_TRUE(near(at, dropped)) << "dropped as " << dropped.x << "," << dropped.y << " "
                                       << dropped.width << "x" << dropped.height << ", now " << at.x
                                       << "," << at.y << " " << at.width << "x" << at.height;
    }
    messages->Close();
    settleWindows();
}

TEST_F(DialogPlacementTest, EveryDialogOpensCentredOnItsWindowEveryTime) {
    everyDialogOpensCentredEveryTime();
}

TEST_F(DialogPlacementTest, TheKnownHubsDialogAfterARefusalBoxOpensCentred) {
    theKnownHubsDialogAfterARefusalBoxOpensCentred();
}

TEST_F(DialogPlacementUnderAManagerTest, EveryDialogOpensCentredOnItsWindowEveryTime) {
    everyDialogOpensCentredEveryTime();
}

TEST_F(DialogPlacementUnderAManagerTest, TheKnownHubsDialogAfterARefusalBoxOpensCentred) {
    theKnownHubsDialogAfterARefusalBoxOpensCentred();
}

}  // namespace
