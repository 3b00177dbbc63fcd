#pragma once
// The fixture and helpers of GUI tests. The GUI test main (GuiTestMain.cpp)
// runs every test inside a real toolkit application on a private X display
// of its own (Xvfb), with the main loop active, so windows, timers, paint and
// the message bus work as in the program. See tests/gui/README.md.

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <chrono>

#include "tests/support/BusHarness.h"
#include "tests/support/gui/ModalGuard.h"
#include "tests/support/gui/Screenshot.h"

class wxButton;
class wxTextCtrl;
class wxTopLevelWindow;

namespace testing_support {

// Handles everything pending: messages and events, idle time and windows
// whose destruction was deferred (Destroy). Shows nothing of its own.
void settleWindows();

// Pumps until the window is on screen; false when it did not come within
// the deadline.
bool waitShown(wxWindow* window, std::chrono::milliseconds deadline = kDefaultDeadline);

// A click on the button, delivered as the toolkit delivers one (to the
// button, then up to its dialog or frame). Does nothing when the button is
// disabled, as on screen.
void click(wxButton* button);

// Makes `window` the receiver of the keys a test types through the display
// (wxUIActionSimulator), as a user's: the test display has no window
// manager, so the keyboard follows the pointer, which is moved onto the
// window, and the toolkit then gives the keys to the focused control. False
// when the window did not get the focus within the deadline.
bool focusForTyping(wxWindow* window);

// Empties the field, then types "123", Ctrl+A and "9" into it through the
// display as a user does; returns what the field holds afterwards ("9" when
// Ctrl+A selected its text).
wxString typeOverSelectAll(wxTextCtrl* field);

// What a window manager does when the user clicks the window's close button
// in its title bar: asks the window to close (WM_DELETE_WINDOW). False when
// the window is not on screen.
bool pressCloseButton(wxTopLevelWindow* window);

class GuiTest : public ::testing::Test {
protected:
    // English texts.
    void SetUp() override;
    // Destroys every top-level window the test left and fails when a modal
    // dialog still runs.
    void TearDown() override;

    // A plain frame, shown, to parent the dialogs of the test; made on first
    // use and destroyed after the test.
    wxFrame* frame();

private:
    wxFrame* frame_ = nullptr;
};

}  // namespace testing_support
