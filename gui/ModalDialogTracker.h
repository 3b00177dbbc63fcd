#pragma once
// Keeps track of the modal dialogs open in the process (through the
// toolkit's modal-dialog hook) so that the window can end them all before
// it goes: a dialog's handler must return before the object that runs it is
// deleted. Once told to end them, it lets no new modal dialog open. Main
// thread only.
//
// Dialogs are ended with the toolkit's EndModal, which a native message
// dialog does not honour: the window shows its boxes with showMessageBox
// below, never with the toolkit's native box.

#include <wx/modalhook.h>
#include <wx/string.h>

#include <functional>
#include <vector>

class wxDialog;
class wxWindow;

class ModalDialogTracker : public wxModalDialogHook {
public:
    // Registered while it lives.
    ModalDialogTracker();
    ~ModalDialogTracker() override;

    // Modal dialogs open now (nested ones included).
    size_t openCount() const { return open_.size(); }
    bool ending() const { return ending_; }

    // Ends every open dialog, innermost first, with wxID_CANCEL, and refuses
    // every modal dialog from now on (it returns wxID_CANCEL unseen).
    void endAll();
    // Runs `done` from the main loop once no modal dialog is open any more:
    // queued when the last one returns (at once when none is open).
    void whenNoneOpen(const std::function<void()>& done);

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    std::vector<wxDialog*> open_;
    bool ending_ = false;
    std::function<void()> whenNoneOpen_;
};

// A modal message box of the toolkit's generic kind (which the tracker can
// end). Returns wxYES, wxNO, wxOK or wxCANCEL as wxMessageBox does.
int showMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent);
