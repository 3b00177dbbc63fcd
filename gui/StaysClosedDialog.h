#pragma once
// A window that is not modal, closed by hiding it and kept for the next
// time (the system messages window, the message list). It is on screen, and
// says it is shown, only while the program has shown it.
//
// The toolkit reports every map of a window by the display as the window
// being shown, also one that comes after the window was hidden again: a
// window closed soon after it was opened gets the notice of its map late,
// often inside the next modal dialog's loop (About, a box, the settings),
// and the toolkit then takes the closed window for a shown one. Show()
// would then do nothing, and the window could not be opened again. Such a
// report is undone here: the window is hidden again, so a window the user
// closed stays closed until the program shows it.
//
// Main thread only.

#include <wx/dialog.h>

class wxShowEvent;

class StaysClosedDialog : public wxDialog {
public:
    // Made empty; the layout loads into it.
    StaysClosedDialog();
    StaysClosedDialog(const StaysClosedDialog&) = delete;
    StaysClosedDialog& operator=(const StaysClosedDialog&) = delete;

    bool Show(bool show = true) override;

    // Whether the program has shown it and not hidden it since.
    bool shownByProgram() const { return shownByProgram_; }

private:
    void handleShow(wxShowEvent& event);

    bool shownByProgram_ = false;
};
