// The windows that are not modal (the system messages window, the message
// list) are hidden when the user closes them and kept for the next time. A
// window the user closed stays closed while modal dialogs open and close
// over the main window (About, a box, the settings), and one left open
// stays open: only an explicit open or, for the list, a new message shows
// it again.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/Bus.h"
#include "core/records/MessageBoxEvent.h"
#include "gui/CustomLogViewerController.h"
#include "gui/MainWindowView.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/gui/XWindows.h"

using namespace testing_support;

namespace {

// How many top-level windows titled `title` the display shows (mapped), as
// seen from outside the toolkit: a window the toolkit mapped behind the
// program's back counts although the program thinks it hidden.
int viewableTitled(const wxString& title) {
    int viewable = 0;
    for (const XTopWindow& window : xTopWindows(wxGetX11Display()))
        viewable += window.viewable && window.title == title.utf8_string();
    return viewable;
}

struct ModelessWindow {
    const char* what;
    const char* shot;  // screenshot name
    std::function<void()> open;
    std::function<wxDialog*(const MainWindowView&)> window;
    const char* ownCloseButton;  // the button of the window that closes it
};

// A window opened as the user opens it, with what the test needs of it.
struct Opened {
    wxDialog* window = nullptr;
    wxString title;
    wxButton* ownButton = nullptr;  // the button of the window that closes it
};

class ClosedWindowsTest : public WindowCommandsTest {
protected:
    void SetUp() override {
        WindowCommandsTest::SetUp();
        view().frame()->Show();
        ASSERT_TRUE(waitShown(view().frame()));
        settleWindows();
    }

    // A modal dialog of the window, opened the way a user opens it, on
    // screen a moment and then closed with Cancel.
    void openAndCloseModal(const char* what) {
        SCOPED_TRACE(what);
        ModalExpectations modals{expectModalShown<wxDialog>([](wxDialog& d) {
            EXPECT_TRUE(d.IsShownOnScreen());
            return wxID_CANCEL;
        })};
        if (std::string(what) == "about") {
            command("menuItemAbout");
        } else if (std::string(what) == "box") {
            postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                        MessageBoxEvent("The hub refused the request", kErrorBoxStyle));
        } else {
            command("menuItemPref");
        }
        pumpUntil([&] { return modals.remaining() == 0; });
        settleWindows();
    }

    Opened open(const ModelessWindow& w) {
        w.open();
        pumpPending();
        Opened opened;
        opened.window = w.window(view());
        if (opened.window) {
            opened.title = opened.window->GetTitle();
            opened.ownButton =
                dynamic_cast<wxButton*>(opened.window->FindWindow(XRCID(w.ownCloseButton)));
        }
        return opened;
    }
};

const ModelessWindow kWindows[] = {
    {"system messages", "system-messages", [] { postMessage(EVT_SHOW_LOG_VIEWER); },
     [](const MainWindowView& v) { return &v.systemMessages()->dialog; }, "wxID_OK"},
    {"message list", "message-list",
     [] {
         postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX,
                     MessageBoxEvent("A device was taken by another client", kWarningBoxStyle));
     },
     [](const MainWindowView& v) { return v.messageList(); }, "okButton"},
};

const char* const kModals[] = {"about", "box", "settings"};

// How the user closes the window: with the title bar's close button or its
// own button once it is on screen, or with its own button at once, before
// the display has told the program of its map.
enum class Closing { TitleBar, OwnButton, OwnButtonAtOnce };

// Each window, however closed, stays off the screen through every kind of
// modal dialog, twice over, and opens again when asked.
TEST_F(ClosedWindowsTest, AClosedWindowStaysClosedWhileModalDialogsComeAndGo) {
    const struct {
        const char* what;
        Closing closing;
    } closings[] = {{"title bar", Closing::TitleBar},
                    {"own button", Closing::OwnButton},
                    {"own button at once", Closing::OwnButtonAtOnce}};
    for (const ModelessWindow& w : kWindows) {
        for (const auto& c : closings) {
            SCOPED_TRACE(std::string(w.what) + ", closed with the " + c.what);
            const Opened opened = open(w);
            wxDialog* window = opened.window;
            const wxString& title = opened.title;
            wxButton* ownButton = opened.ownButton;
            ASSERT_NE(window, nullptr);
            ASSERT_NE(ownButton, nullptr);
            if (c.closing == Closing::OwnButtonAtOnce) {
                // As soon as the program has shown it: the message list
                // shows with the next batch of its rows, and a hidden
                // window is no window to close.
                ASSERT_TRUE(pumpUntil([&] { return window->IsShown(); }));
                click(ownButton);
            } else {
                ASSERT_TRUE(waitShown(window));
                ASSERT_TRUE(pumpUntil([&] { return viewableTitled(title) == 1; }));
                settleWindows();
                if (c.closing == Closing::TitleBar) {
                    ASSERT_TRUE(pressCloseButton(window));
                } else {
                    click(ownButton);
                }
            }
            ASSERT_TRUE(pumpUntil([&] { return viewableTitled(title) == 0; }));
            for (int round = 0; round < 2; ++round) {
                for (const char* modal : kModals) {
                    openAndCloseModal(modal);
                    EXPECT_FALSE(window->IsShown()) << "after " << modal;
                    EXPECT_EQ(viewableTitled(title), 0) << "after " << modal;
                }
            }
            if (c.closing == Closing::OwnButtonAtOnce)
                saveScreenshot(view().frame(), wxString("closed-") + w.shot + "-after-dialogs");
            // Asked again, it opens.
            w.open();
            pumpPending();
            EXPECT_TRUE(pumpUntil([&] { return viewableTitled(title) == 1; }))
                << "not opened again";
            EXPECT_TRUE(window->IsShown());
            click(ownButton);
            ASSERT_TRUE(pumpUntil([&] { return viewableTitled(title) == 0; }));
        }
    }
}

// Left open, each window is still on screen after every kind of modal
// dialog, where it was.
TEST_F(ClosedWindowsTest, AnOpenWindowStaysOpenWhileModalDialogsComeAndGo) {
    for (const ModelessWindow& w : kWindows) {
        SCOPED_TRACE(w.what);
        // The user works in the main window: the message list waits while
        // System Messages, left open, has the keyboard.
        view().frame()->Raise();
        ASSERT_TRUE(pumpUntil([&] { return view().frame()->IsActive(); }));
        w.open();
        pumpPending();
        wxDialog* window = w.window(view());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitShown(window));
        settleWindows();
        const wxPoint place = window->GetScreenPosition();
        for (const char* modal : kModals) {
            openAndCloseModal(modal);
            EXPECT_TRUE(window->IsShown()) << "after " << modal;
            EXPECT_EQ(viewableTitled(window->GetTitle()), 1) << "after " << modal;
            EXPECT_EQ(window->GetScreenPosition(), place) << "after " << modal;
        }
        saveScreenshot(window, wxString("open-") + w.shot + "-after-dialogs");
    }
}

// The toolkit has taken the closed window for a shown one (the late report
// of a map, as the toolkit makes it) and the program asks for the window
// before that is undone: it comes on screen all the same, centred on the
// main window, which has moved meanwhile.
TEST_F(ClosedWindowsTest, AWindowTakenForShownOpensWhenAskedCentredOnTheWindow) {
    const wxPoint places[] = {{200, 100}, {260, 140}};
    for (const ModelessWindow& w : kWindows) {
        SCOPED_TRACE(w.what);
        view().frame()->Move(places[0]);
        settleWindows();
        const Opened opened = open(w);
        wxDialog* window = opened.window;
        const wxString& title = opened.title;
        wxButton* ownButton = opened.ownButton;
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return viewableTitled(title) == 1; }));
        click(ownButton);
        ASSERT_TRUE(pumpUntil([&] { return viewableTitled(title) == 0; }));
        view().frame()->Move(places[1]);
        settleWindows();
        window->wxWindowBase::Show(true);
        w.open();
        pumpPending();
        EXPECT_TRUE(pumpUntil([&] { return viewableTitled(title) == 1; }));
        settleWindows();
        EXPECT_TRUE(window->IsShown());
        const wxRect frame = view().frame()->GetScreenRect();
        const wxRect shown = window->GetScreenRect();
        const wxPoint offset = (shown.GetPosition() + shown.GetSize() / 2) -
                               (frame.GetPosition() + frame.GetSize() / 2);
        EXPECT_LE(std::abs(offset.x), 2);
        EXPECT_LE(std::abs(offset.y), 2);
        click(ownButton);
        ASSERT_TRUE(pumpUntil([&] { return viewableTitled(title) == 0; }));
    }
}

}  // namespace
