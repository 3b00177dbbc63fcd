#include "gui/ModalDialogTracker.h"

#include <wx/app.h>
#include <wx/dialog.h>

#include <algorithm>

#include "gui/MessageBoxDialog.h"

ModalDialogTracker::ModalDialogTracker() {
    Register();
}

ModalDialogTracker::~ModalDialogTracker() {
    Unregister();
    for (const Entry& entry : open_)
        entry.dialog->Unbind(wxEVT_DESTROY, &ModalDialogTracker::handleDestroyed, this);
}

size_t ModalDialogTracker::openCount() const {
    return std::count_if(open_.begin(), open_.end(), [](const Entry& entry) {
        return entry.endAsked || entry.dialog->IsModal();
    });
}

bool ModalDialogTracker::isInnermost(const wxDialog* dialog) const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        if (it->endAsked || it->dialog->IsModal())
            return it->dialog == dialog && !it->endAsked;
    }
    return false;
}

int ModalDialogTracker::Enter(wxDialog* dialog) {
    if (ending_)
        return wxID_CANCEL;
    open_.push_back({dialog, false});
    // A later hook may answer the dialog without running it; it is then
    // forgotten with the dialog.
    dialog->Bind(wxEVT_DESTROY, &ModalDialogTracker::handleDestroyed, this);
    return wxID_NONE;
}

void ModalDialogTracker::Exit(wxDialog* dialog) {
    dialog->Unbind(wxEVT_DESTROY, &ModalDialogTracker::handleDestroyed, this);
    forget(dialog);
    if (whenEachCloses_)
        whenEachCloses_();
    // Still inside the dialog's ShowModal, its own loop left: the loop around
    // it is the active one again and may be ended in turn.
    next();
}

void ModalDialogTracker::handleDestroyed(wxWindowDestroyEvent& event) {
    event.Skip();
    // The dialog is half destroyed by now: it is recognised by its address.
    const wxObject* gone = event.GetEventObject();
    for (const Entry& entry : open_) {
        if (static_cast<const wxObject*>(entry.dialog) == gone) {
            forget(entry.dialog);
            if (whenEachCloses_)
                whenEachCloses_();
            next();
            return;
        }
    }
}

void ModalDialogTracker::forget(wxDialog* dialog) {
    auto it = std::find_if(open_.rbegin(), open_.rend(),
                           [dialog](const Entry& entry) { return entry.dialog == dialog; });
    if (it != open_.rend())
        open_.erase(std::next(it).base());
}

void ModalDialogTracker::endAll() {
    ending_ = true;
    next();
}

void ModalDialogTracker::next() {
    if (ending_) {
        // One at a time: the next one once this one's loop has been left.
        for (const Entry& entry : open_) {
            if (entry.endAsked)
                return;
        }
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
            if (it->dialog->IsModal()) {
                it->endAsked = true;
                it->dialog->EndModal(wxID_CANCEL);
                return;
            }
        }
    }
    if (whenNoneOpen_ && openCount() == 0) {
        // The caller runs once the handler below has returned to the main
        // loop.
        std::function<void()> done;
        done.swap(whenNoneOpen_);
        wxTheApp->CallAfter(done);
    }
}

void ModalDialogTracker::whenNoneOpen(const std::function<void()>& done) {
    whenNoneOpen_ = done;
    next();
}

int showMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
    MessageBoxDialog box(parent, text, caption, style);
    switch (box.ShowModal()) {
        case wxID_YES:
            return wxYES;
        case wxID_NO:
            return wxNO;
        case wxID_OK:
            return wxOK;
        default:
            return wxCANCEL;
    }
}
