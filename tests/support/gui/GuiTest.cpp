/*
 * Helpers that drive this process's own toolkit windows on the test display, with the GuiTest
 * fixture around each test. settleWindows and pumpUntil hand control to the event loop until the
 * awaited state arrives. typeOverSelectAll sends real key events through the display, so it needs
 * the focus set up by focusForTyping first. pressCloseButton finds the X window behind a top-level
 * window by title, place and owning process. TearDown checks ModalGuard, then destroys leftover
 * top-level windows and settles, so no test sees another's windows.
 */
#include "tests/support/gui/GuiTest.h"

#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <string>

#include "core/Language.h"
#include "tests/support/gui/XWindows.h"

// After the toolkit's headers: X11's macros clash with their names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_support {

namespace {

// The X window of a shown top-level window of this process: the topmost
// of the root window's mapped children (top-level windows, with no window
// manager) that has the window's title and holds its centre. 0 when none.
Window xWindowOf(Display* display, wxTopLevelWindow* window) {
    const std::string title = window->GetTitle().utf8_string();
    const wxRect place = window->GetScreenRect();
    const wxPoint centre = place.GetPosition() + place.GetSize() / 2;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    // XQueryTree lists children bottom to top, so walking from the end makes the first match the
    // topmost; the loop stops there.
    for (unsigned int i = count; i-- > 0 && !found;) {
        XWindowAttributes attributes;
        char* name = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable &&
            wxRect(attributes.x, attributes.y, attributes.width, attributes.height)
                .Contains(centre) &&
            xWindowProcess(display, children[i]) == getpid() &&
            XFetchName(display, children[i], &name) && name && title == name)
            found = children[i];
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return found;
}

}  // namespace

void settleWindows() {
    // At most 50 rounds, so an idle handler that always asks for more cannot hang the test.
    for (int i = 0; i < 50; ++i) {
        pumpPending();
        const bool more = wxTheApp->ProcessIdle();
        if (!more && !wxTheApp->HasPendingEvents())
            break;
    }
}

bool waitShown(wxWindow* window, std::chrono::milliseconds deadline) {
    return pumpUntil([window] { return window->IsShownOnScreen(); }, deadline);
}

bool focusForTyping(wxWindow* window) {
    // Raised first so the pointer lands on this window and not on one lying over it.
    if (wxWindow* top = wxGetTopLevelParent(window))
        top->Raise();
    const wxRect place = window->GetScreenRect();
    wxUIActionSimulator().MouseMove(place.GetLeft() + place.GetWidth() / 2,
                                    place.GetTop() + place.GetHeight() / 2);
    window->SetFocus();
    const bool focused = pumpUntil([window] { return wxWindow::FindFocus() == window; });
    // Lets the focus events be handled before the caller starts typing.
    settleWindows();
    return focused;
}

wxString typeOverSelectAll(wxTextCtrl* field) {
    field->Clear();
    EXPECT_TRUE(focusForTyping(field));
    wxUIActionSimulator user;
    user.Text("123");
    // Waits for "123" before Ctrl+A, so the selection covers the typed text and does not race it.
    EXPECT_TRUE(pumpUntil([&] { return field->GetValue() == "123"; }));
    user.Char('a', wxMOD_CONTROL);
    user.Char('9');
    // Only waits for a change: "1239" also ends the wait when Ctrl+A selected nothing, and the
    // caller judges the result.
    EXPECT_TRUE(pumpUntil([&] { return field->GetValue() != "123"; }));
    settleWindows();
    return field->GetValue();
}

void click(wxButton* button) {
    if (!button->IsEnabled())
        return;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    // Handled at once: the button's handlers and those of its parents have run by the time click
    // returns.
    button->ProcessWindowEvent(event);
}

bool pressCloseButton(wxTopLevelWindow* window) {
    Display* display = wxGetX11Display();
    // No X display means no window to find, so the result is false.
    const Window target = display ? xWindowOf(display, window) : 0;
    if (!target)
        return false;
    askXWindowToClose(display, target);
    return true;
}

void GuiTest::SetUp() {
    setLanguage("EN-US");
}

void GuiTest::TearDown() {
    EXPECT_EQ(ModalGuard::openCount(), 0) << "a modal dialog still runs at the end of the test";
    // Cleared first: the frame is one of the top-level windows destroyed below.
    frame_ = nullptr;
    // Copy first: destroying a window changes the list.
    std::vector<wxWindow*> left(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (wxWindow* window : left) {
        // Windows already scheduled for destruction are skipped, so none is destroyed twice.
        if (!wxTheApp->IsScheduledForDestruction(window))
            window->Destroy();
    }
    // Runs the deferred destructions now, before the next test starts.
    settleWindows();
}

wxFrame* GuiTest::frame() {
    if (frame_ == nullptr) {
        frame_ = new wxFrame(nullptr, wxID_ANY, "Test frame", wxPoint(20, 20), wxSize(640, 480));
        frame_->Show();
        EXPECT_TRUE(waitShown(frame_));
    }
    return frame_;
}

}  // namespace testing_support
