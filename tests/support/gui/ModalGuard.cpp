#include "tests/support/gui/ModalGuard.h"

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "tests/support/BusHarness.h"

namespace testing_support {

namespace {

struct Pending {
    int id;
    ExpectedModal expected;
};

class Hook : public wxModalDialogHook {
public:
    std::deque<Pending> pending;
    int nextId = 1;
    int unexpected = 0;
    int open = 0;
    // Dialogs let run, once per entry not exited yet.
    std::vector<wxDialog*> running;

protected:
    int Enter(wxDialog* dialog) override {
        // Some of the toolkit's dialogs (the GTK file chooser) come through
        // here twice: from their own ShowModal and from the base's it calls.
        if (std::find(running.begin(), running.end(), dialog) != running.end()) {
            running.push_back(dialog);
            ++open;
            return wxID_NONE;
        }
        if (pending.empty()) {
            ++unexpected;
            ADD_FAILURE() << "A modal dialog nobody expected: " << describeDialog(*dialog)
                          << " (cancelled)";
            return wxID_CANCEL;
        }
        Pending next = pending.front();
        pending.pop_front();
        if (!next.expected.matches(*dialog)) {
            ++unexpected;
            ADD_FAILURE() << "Expected " << next.expected.description << ", but "
                          << describeDialog(*dialog) << " came (cancelled)";
            return wxID_CANCEL;
        }
        if (!next.expected.whileShown)
            return codeOf(next.expected.answer(*dialog));
        // Runs inside the dialog's own modal loop, which starts right after
        // this returns.
        auto answer = next.expected.answer;
        ++open;
        running.push_back(dialog);
        dialog->CallAfter([dialog, answer] {
            if (!pumpUntil([dialog] { return dialog->IsShownOnScreen(); }))
                ADD_FAILURE() << describeDialog(*dialog) << " never came on screen";
            const int code = codeOf(answer(*dialog));
            if (dialog->IsModal())
                dialog->EndModal(code);
        });
        return wxID_NONE;
    }

    // Called only for the dialogs that were let run.
    void Exit(wxDialog* dialog) override {
        --open;
        auto it = std::find(running.begin(), running.end(), dialog);
        if (it != running.end())
            running.erase(it);
    }

private:
    // wxID_NONE would let the dialog run for a user who is not there.
    static int codeOf(int answer) { return answer == wxID_NONE ? wxID_CANCEL : answer; }
};

// Never destroyed: the toolkit's list of hooks may be gone by the time
// static objects are.
Hook& hook() {
    static Hook* instance = new Hook;
    return *instance;
}

}  // namespace

wxString describeDialog(wxDialog& dialog) {
    wxString text =
        wxString::Format("%s \"%s\"", dialog.GetClassInfo()->GetClassName(), dialog.GetTitle());
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(&dialog))
        text += wxString::Format(" saying \"%s\"", box->GetMessage());
    return text;
}

ExpectedModal expectMessageBox(int code, wxString* message, wxString* caption) {
    ExpectedModal e = expectModal<wxMessageDialogBase>([=](wxMessageDialogBase& box) {
        if (message)
            *message = box.GetMessage();
        if (caption)
            *caption = box.GetCaption();
        return code;
    });
    e.description = "a message box";
    return e;
}

ModalExpectations::ModalExpectations(std::initializer_list<ExpectedModal> expected) {
    for (const ExpectedModal& e : expected) {
        const int id = hook().nextId++;
        ids_.push_back(id);
        hook().pending.push_back({id, e});
    }
}

ModalExpectations::~ModalExpectations() {
    auto& pending = hook().pending;
    for (auto it = pending.begin(); it != pending.end();) {
        if (std::find(ids_.begin(), ids_.end(), it->id) != ids_.end()) {
            ADD_FAILURE() << "Expected " << it->expected.description << ", which never came";
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
}

size_t ModalExpectations::remaining() const {
    return std::count_if(hook().pending.begin(), hook().pending.end(), [this](const Pending& p) {
        return std::find(ids_.begin(), ids_.end(), p.id) != ids_.end();
    });
}

void ModalGuard::install() {
    hook().Register();
}

int ModalGuard::unexpectedCount() {
    return hook().unexpected;
}

int ModalGuard::openCount() {
    return hook().open;
}

}  // namespace testing_support
