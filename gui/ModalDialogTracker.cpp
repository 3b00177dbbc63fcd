#include "gui/ModalDialogTracker.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
// After msgdlg.h, which it builds on.
#include <wx/generic/msgdlgg.h>

#include <algorithm>

ModalDialogTracker::ModalDialogTracker() {
    Register();
}

ModalDialogTracker::~ModalDialogTracker() {
    Unregister();
}

int ModalDialogTracker::Enter(wxDialog* dialog) {
    if (ending_)
        return wxID_CANCEL;
    open_.push_back(dialog);
    return wxID_NONE;
}

void ModalDialogTracker::Exit(wxDialog* dialog) {
    auto it = std::find(open_.rbegin(), open_.rend(), dialog);
    if (it != open_.rend())
        open_.erase(std::next(it).base());
    if (open_.empty() && whenNoneOpen_) {
        // Still inside the dialog's ShowModal: the caller runs once its
        // handler has returned to the main loop.
        std::function<void()> done;
        done.swap(whenNoneOpen_);
        wxTheApp->CallAfter(done);
    }
}

void ModalDialogTracker::endAll() {
    ending_ = true;
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        wxDialog* dialog = *it;
        if (dialog->IsModal()) {
            dialog->EndModal(wxID_CANCEL);
        } else {
            wxLogWarning("A modal dialog that cannot be ended is still open");
        }
    }
}

void ModalDialogTracker::whenNoneOpen(const std::function<void()>& done) {
    if (open_.empty()) {
        wxTheApp->CallAfter(done);
        return;
    }
    whenNoneOpen_ = done;
}

int showMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
    wxGenericMessageDialog box(parent, text, caption, style);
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
