// Where the window's dialogs open: every one centred on the window it
// belongs to, not wherever the desktop would put it; measured as the X
// server has the windows, on a bare display and under a window manager
// (which frames them and places them by its own rules).

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/textdlg.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <functional>
#include <memory>
#include <string>

#include "core/Bus.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/RequestDevicePasswordPayload.h"
#include "gui/AddHubDialog.h"
#include "gui/AskYesNo.h"
#include "gui/CentreWhenShown.h"
#include "gui/CustomLogViewerController.h"
#include "gui/LayoutLookups.h"
#include "gui/MainWindowView.h"
#include "gui/StatisticsViewer.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/gui/UnderAManager.h"
#include "tests/support/gui/WindowManager.h"

// After the toolkit's headers: X11's macros clash with their names.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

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
class DialogPlacementUnderAManagerTest : public UnderAManager<DialogPlacementTest> {
protected:
    void SetUp() override {
        // From the first window on: a manager delays the first showing of
        // each kind of window until it has told the toolkit its frame.
        log_ = std::make_unique<LogCapture>();
        UnderAManager::SetUp();
    }
    void TearDown() override {
        UnderAManager::TearDown();
        // Asking a window the manager has not yet shown where it is on the
        // screen costs the user a toolkit warning in their system messages.
        for (const auto& record : log_->records())
            EXPECT_FALSE(record.text.Contains("window is not shown")) << record.text;
        log_.reset();
    }

private:
    std::unique_ptr<LogCapture> log_;
};

// A manager frames a window of a kind it has not framed before in this
// process before the toolkit maps it: until then the window, shown as far as
// the program knows, has nothing on the screen to be asked about. It is
// placed once it is there, and nobody asks it meanwhile (the toolkit would
// answer with a warning in the user's system messages; TearDown checks).
TEST_F(DialogPlacementUnderAManagerTest, AWindowIsPlacedOnceTheManagerHasMappedIt) {
    wxFrame* main = view().frame();
    moveMainWindow({200, 100});
    // A kind no other window of the program is: caption only.
    wxDialog dialog(main, wxID_ANY, "Not framed yet", wxDefaultPosition, wxSize(300, 150),
                    wxCAPTION);
    centreWhenShown(&dialog);
    manager().hold();
    dialog.Show();
    dialog.SetSize(wxSize(320, 160));
    settleWindows();
    EXPECT_TRUE(placedFrame(&dialog).IsEmpty()) << "the held manager mapped it";
    manager().release();
    ASSERT_TRUE(waitShown(&dialog));
    expectCentredOn(&dialog, main, "the window the manager mapped late");
    dialog.Hide();
    settleWindows();
}

// Within a pixel or two, as a manager snaps and rounds.
bool near(const wxRect& a, const wxRect& b) {
    return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2 &&
           std::abs(a.width - b.width) <= 2 && std::abs(a.height - b.height) <= 2;
}

std::string describe(const wxRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// Whether the window has the size on the screen, and the program knows it:
// the toolkit takes a new size from the screen only when it next lays the
// window out.
bool hasSize(wxTopLevelWindow* window, const wxSize& size) {
    const auto close = [](const wxSize& a, const wxSize& b) {
        return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2;
    };
    return close(placedFrame(window).GetSize(), size) && close(window->GetSize(), size);
}

// The mouse's steps from `grip` by `by`.
constexpr int kDragSteps = 5;
wxPoint dragStep(const wxPoint& grip, const wxPoint& by, int step) {
    return grip + wxPoint(by.x * step / kDragSteps, by.y * step / kDragSteps);
}

// Waits until the window is as `dropped` on the screen and the program knows
// its size, then until it has answered whatever it still had to.
void awaitDropped(wxTopLevelWindow* window, const wxRect& dropped) {
    EXPECT_TRUE(pumpUntil([&] {
        return near(placedFrame(window), dropped) && hasSize(window, dropped.GetSize());
    })) << "the drag did not take: "
        << describe(placedFrame(window)) << ", meant " << describe(dropped);
    settleWindows();
}

// Drags with the mouse, as a user does, from `grip` by `by`, and waits until
// the window is as `dropped`. Each drag stays away from the screen's and the
// main window's edges, which the manager snaps a dragged window or edge to.
void dragAsAUser(wxTopLevelWindow* window, const wxPoint& grip, const wxPoint& by,
                 const wxRect& dropped) {
    wxUIActionSimulator mouse;
    mouse.MouseMove(grip);
    settleWindows();
    mouse.MouseDown();
    settleWindows();
    for (int step = 1; step <= kDragSteps; ++step) {
        mouse.MouseMove(dragStep(grip, by, step));
        settleWindows();
    }
    mouse.MouseUp();
    awaitDropped(window, dropped);
}

// What the program sees of a drag a slow manager reports after the button is
// up: a new size it did not ask for, with no button held. The manager is
// asked for the size by another client of the display, as a user's tools
// ask it, and applies it as it applies a drag; no button is held at any
// time. Waits until the window is as `resized` and the program knows it.
void resizedWithNoButtonHeld(wxTopLevelWindow* window, const wxSize& by, const wxRect& resized) {
    Display* other = XOpenDisplay(DisplayString(wxGetX11Display()));
    ASSERT_NE(other, nullptr);
    const auto xid = static_cast<Window>(xWindowIdOf(window));
    XWindowAttributes inside;
    if (XGetWindowAttributes(other, xid, &inside)) {
        XResizeWindow(other, xid, static_cast<unsigned>(inside.width + by.x),
                      static_cast<unsigned>(inside.height + by.y));
    }
    XCloseDisplay(other);
    EXPECT_FALSE(wxGetMouseState().LeftIsDown());
    awaitDropped(window, resized);
}

// Where a drag by the title bar starts.
wxPoint titleBarOf(const wxRect& frame) {
    return {frame.x + frame.width / 2, frame.y + 8};
}

// Keeping a window centred answers the manager's placing, never the user's:
// a window dragged elsewhere by its title bar stays where it was dropped,
// and one made larger by its corner keeps its place and its new size, also
// when a slow manager reports the new size only after the button is up.
// Each is the first thing the user does to the window opened anew.
TEST_F(DialogPlacementUnderAManagerTest, AWindowTheUserMovedOrResizedStaysAsTheyLeftIt) {
    wxFrame* main = view().frame();
    moveMainWindow({200, 100});
    wxTopLevelWindow* messages = &view().systemMessages()->dialog;
    const auto moved = [](const wxRect& r, const wxPoint& by) {
        return wxRect(r.GetPosition() + by, r.GetSize());
    };
    const auto larger = [](const wxRect& r, const wxPoint& by) {
        return wxRect(r.GetPosition(), r.GetSize() + wxSize(by.x, by.y));
    };
    const auto corner = [](const wxRect& r) { return r.GetBottomRight() - wxPoint(1, 1); };
    const struct {
        const char* what;
        std::function<wxPoint(const wxRect&)> grip;  // where the drag starts
        wxPoint by;
        std::function<wxRect(const wxRect&, const wxPoint&)> expected;
        bool late;  // the new size comes with no button held
    } changes[] = {
        {"moved by its title bar", titleBarOf, {-50, 40}, moved, false},
        {"made larger by its lower right corner", corner, {40, 60}, larger, false},
        {"made larger, told after the button is up", corner, {40, 60}, larger, true},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        postMessage(EVT_SHOW_LOG_VIEWER);
        ASSERT_TRUE(waitShown(messages));
        expectCentredOn(messages, main, "system messages");
        if (&c == &changes[0])
            saveScreenshotOfArea(wxDisplay().GetGeometry(), "system-messages-under-a-manager");
        const wxRect before = placedFrame(messages);
        const wxRect left = c.expected(before, c.by);
        if (c.late)
            resizedWithNoButtonHeld(messages, wxSize(c.by.x, c.by.y), left);
        else
            dragAsAUser(messages, c.grip(before), c.by, left);
        // The window it belongs to moves: one the user left stays as they
        // left it. Once the manager has moved that window, it has also
        // done what the program asked of it before.
        moveMainWindow(placedFrame(main).GetPosition() == wxPoint(200, 100) ? wxPoint(240, 120)
                                                                            : wxPoint(200, 100));
        const wxRect at = placedFrame(messages);
        EXPECT_TRUE(near(at, left)) << "left as " << describe(left) << ", now " << describe(at);
        messages->Close();
        settleWindows();
        ASSERT_FALSE(messages->IsShown());
        // The next one opens at the size the program gives it.
        messages->SetSize(CustomLogViewerController::layoutLookup().size);
    }
}

// What the program changes in a window the user has moved leaves it where
// they put it: the add dialog growing behind "&Advanced", the message list
// getting a row wider than itself.
TEST_F(DialogPlacementUnderAManagerTest, AWindowTheUserMovedStaysWhereTheProgramChangesIt) {
    moveMainWindow({200, 100});
    const wxPoint by(-60, 50);
    {
        SCOPED_TRACE("add known hub, grown behind Advanced");
        ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& hubs) {
            ModalExpectations add{expectModalShown<AddHubDialog>([&](AddHubDialog& a) {
                expectCentredOn(&a, &hubs, "add known hub");
                const wxRect before = placedFrame(&a);
                const wxRect dropped(before.GetPosition() + by, before.GetSize());
                dragAsAUser(&a, titleBarOf(before), by, dropped);
                click(a.advancedButton());
                EXPECT_TRUE(pumpUntil([&] {
                    const wxRect grown = placedFrame(&a);
                    return grown.height > before.height && grown.GetSize() == a.GetSize();
                })) << "the port row did not make it taller";
                settleWindows();
                const wxRect at = placedFrame(&a);
                EXPECT_EQ(at.GetPosition(), dropped.GetPosition())
                    << "dropped at " << describe(dropped) << ", now " << describe(at);
                saveScreenshotOfArea(wxDisplay().GetGeometry(), "add-known-hub-moved-advanced");
                return wxID_CANCEL;
            })};
            click(dynamic_cast<wxButton*>(hubs.FindWindow(XRCID("addButton"))));
            return wxID_CANCEL;
        })};
        command("menuSpecifyHubs");
        pumpUntil([&] { return modals.remaining() == 0; });
        settleWindows();
    }
    {
        SCOPED_TRACE("message list, a long row");
        postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX,
                    MessageBoxEvent("a short message", kErrorBoxStyle));
        wxTopLevelWindow* list = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (list = view().messageList()) != nullptr; }));
        ASSERT_TRUE(waitShown(list));
        expectCentredOn(list, view().frame(), "message list");
        const wxRect before = placedFrame(list);
        const wxRect dropped(before.GetPosition() + by, before.GetSize());
        dragAsAUser(list, titleBarOf(before), by, dropped);
        wxString row;
        for (int i = 0; i < 60; ++i)
            row += "a hub's long message ";
        postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, MessageBoxEvent(row, kErrorBoxStyle));
        auto* rows = dynamic_cast<wxListCtrl*>(list->FindWindow(XRCID("mainListCtrl")));
        ASSERT_NE(rows, nullptr);
        EXPECT_TRUE(pumpUntil([&] {
            return rows->GetItemCount() == 2 && rows->GetColumnWidth(0) > list->GetSize().x;
        })) << "the long row was not fitted";
        settleWindows();
        const wxRect at = placedFrame(list);
        EXPECT_TRUE(near(at, dropped))
            << "dropped as " << describe(dropped) << ", now " << describe(at);
        saveScreenshotOfArea(wxDisplay().GetGeometry(), "message-list-moved-long-row");
        list->Close();
        settleWindows();
    }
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
