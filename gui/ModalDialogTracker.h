#pragma once
// Keeps track of the modal dialogs running in the process (through the
// toolkit's modal-dialog hook) so that the window can end them all before
// it goes: a dialog's handler must return before the object that runs it is
// deleted. Once told to end them, it lets no new modal dialog open. Main
// thread only.
//
// Another hook (a test's) may answer a dialog without showing it; such a
// dialog never runs and is forgotten when it is destroyed. Dialogs are ended
// with the toolkit's EndModal, innermost first (a modal loop can only be
// left while it is the active one), which a native message dialog does not
// honour: the window shows its boxes with showMessageBox below and its
// questions with askYesNo (AskYesNo.h), never with the toolkit's native box.

#include <wx/modalhook.h>
#include <wx/string.h>

#include <functional>
#include <utility>
#include <vector>

class wxDialog;
class wxWindow;
class wxWindowDestroyEvent;

class ModalDialogTracker : public wxModalDialogHook {
public:
    // Registered while it lives.
    ModalDialogTracker();
    ~ModalDialogTracker() override;
    ModalDialogTracker(const ModalDialogTracker&) = delete;
    ModalDialogTracker& operator=(const ModalDialogTracker&) = delete;

    // Modal dialogs running now (nested ones included).
    size_t openCount() const;
    // Whether the dialog is the innermost running one: the only one whose
    // modal loop may be left now.
    bool isInnermost(const wxDialog* dialog) const;
    bool ending() const { return ending_; }

    // Ends every running dialog with wxID_CANCEL, innermost first, and
    // refuses every modal dialog from now on (it returns wxID_CANCEL unseen).
    void endAll();
    // Runs `done` from the main loop once no modal dialog runs any more:
    // queued when the last one returns (at once when none runs).
    void whenNoneOpen(const std::function<void()>& done);
    // Runs `closed` each time a running dialog has returned (or gone),
    // from inside the toolkit's handling of that: it must only queue work.
    void whenEachCloses(std::function<void()> closed) { whenEachCloses_ = std::move(closed); }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    void forget(wxDialog* dialog);
    void handleDestroyed(wxWindowDestroyEvent& event);
    // Ends the innermost running dialog while ending; queues `done` when
    // none runs any more.
    void next();

    struct Entry {
        wxDialog* dialog;
        bool endAsked;  // EndModal called; running until its Exit
    };
    std::vector<Entry> open_;  // entered, innermost last
    bool ending_ = false;
    std::function<void()> whenNoneOpen_;
    std::function<void()> whenEachCloses_;
};

// A modal message box of the toolkit's generic kind (which the tracker can
// end; MessageBoxDialog.h), within the screen whatever its text's length.
// Returns wxYES, wxNO, wxOK or wxCANCEL as wxMessageBox does.
int showMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent);
