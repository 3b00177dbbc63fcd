#include "gui/StaysClosedDialog.h"

StaysClosedDialog::StaysClosedDialog() {
    Bind(wxEVT_SHOW, &StaysClosedDialog::handleShow, this);
}

bool StaysClosedDialog::Show(bool show) {
    // Taken for shown by a report not undone yet, the window is not on
    // screen: the toolkit would not show it.
    if (show && !shownByProgram_ && IsShown())
        wxDialog::Show(false);
    shownByProgram_ = show;
    return wxDialog::Show(show);
}

// A shown report the program did not ask for: the toolkit's, for a map the
// display did before the window was hidden. Undone once the toolkit has
// finished handling that map.
void StaysClosedDialog::handleShow(wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown() || shownByProgram_)
        return;
    CallAfter([this] {
        if (!shownByProgram_ && IsShown())
            Hide();
    });
}
