#pragma once
// A hub's dialog (its box, the password prompt of its device, the password
// prompt of its administration package) comes when the hub asks, not when
// the user does. One that waited for the user's windows comes on screen the
// moment the last of them closes, often while the keys meant for that
// window still come; one that comes while the user types is no different.
// The second Escape of a user leaving a menu, or the Return that ends a
// line typed elsewhere, would close the box unread and its text would be
// lost. So such a dialog takes no key in its first moments on screen, as a
// browser holds a new dialog's buttons for a while: a hub's dialog that
// waited for the user's windows, or that opens while the user is at the
// keyboard (a key pressed in the program less than kAtKeyboard before), is
// held, every time, whichever of a row of them it is.
//
// The time counts from the moment the dialog has the keyboard on screen
// (the window manager has made it the active window), or, where no window
// manager makes it active, from the first moment the program is idle with
// it shown: a busy machine that draws it or hands it the keyboard late
// does not shorten it.
//
// Told before such a dialog opens (through the toolkit's modal-dialog hook,
// which sees every modal dialog open); the next modal dialog to open is the
// one held. A held dialog is built for one showing, as every hub's dialog
// is: what holds its keys goes with it. Key presses are seen through the
// toolkit's event filter, which sees every event of the program first.
//
// Main thread only.

#include <wx/eventfilter.h>
#include <wx/modalhook.h>

#include <chrono>

class HeldDialogKeys : public wxModalDialogHook, public wxEventFilter {
public:
    // How long a held dialog takes no key once it is on screen: longer than
    // the pause between two presses of a key in a row.
    static constexpr std::chrono::milliseconds kHold{1000};
    // The user is at the keyboard while the last key they pressed in the
    // program is no older than this: the same pause.
    static constexpr std::chrono::milliseconds kAtKeyboard = kHold;

    // Registered while it lives.
    HeldDialogKeys();
    ~HeldDialogKeys() override;
    HeldDialogKeys(const HeldDialogKeys&) = delete;
    HeldDialogKeys& operator=(const HeldDialogKeys&) = delete;

    // The next modal dialog to open is a hub's: it is held when it waited
    // for the user's windows or the user is at the keyboard now.
    void nextIsHubs(bool waited);
    // The hub's dialog has been shown, or was not: the next modal dialog to
    // open is not held.
    void hubsDone() { holdNext_ = false; }

    // Whether the user pressed a key in the program less than kAtKeyboard
    // ago.
    bool userAtKeyboard() const;

    int FilterEvent(wxEvent& event) override;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    bool holdNext_ = false;
    bool keyPressed_ = false;
    std::chrono::steady_clock::time_point lastKey_{};
};
