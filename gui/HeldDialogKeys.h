#pragma once
// A dialog that waited for the user (a hub's box held while a menu or a
// dialog of the user's was open) comes on screen the moment the user's
// window closes, often while the keys meant for that window still come: the
// second Escape of a user leaving a menu would close the box unread, and
// its text would be lost. So such a dialog takes no key pressed before it
// came or in its first moments on screen, as a browser holds a new dialog's
// buttons for a while. The time counts from the first moment the program is
// idle with the dialog shown, so a busy machine that draws it late does not
// shorten it.
//
// Told before such a dialog opens (through the toolkit's modal-dialog hook,
// which sees every modal dialog open); the next modal dialog to open is the
// one held. A held dialog is built for one showing, as every dialog the
// window's queue shows is: what holds its keys goes with it.
//
// Main thread only.

#include <wx/modalhook.h>

#include <chrono>

class HeldDialogKeys : public wxModalDialogHook {
public:
    // How long a held dialog takes no key once it is on screen: longer than
    // the pause between two presses of a key in a row.
    static constexpr std::chrono::milliseconds kHold{1000};

    // Registered while it lives.
    HeldDialogKeys();
    ~HeldDialogKeys() override;
    HeldDialogKeys(const HeldDialogKeys&) = delete;
    HeldDialogKeys& operator=(const HeldDialogKeys&) = delete;

    // Whether the next modal dialog to open is held; false again once one
    // has opened.
    void holdNext(bool hold) { holdNext_ = hold; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    bool holdNext_ = false;
};
