#pragma once
// Modal dialogs in GUI tests. Every modal dialog of the test program passes
// through one guard (the toolkit's modal-dialog hook, installed by the GUI
// test main). A test says beforehand, in order, which dialogs it expects and
// how each is answered; a dialog nobody expected fails the test and is
// cancelled at once, so a test can never hang on a dialog waiting for a user.
//
//     ModalExpectations modals{
//         expectModal<AddHubDialog>([](AddHubDialog& d) {
//             d.hostField()->SetValue("hub.example");
//             return wxID_OK;
//         }),
//         expectMessageBox(wxID_OK, &shownText),
//     };
//     ... code that opens the dialogs ...
//     // the scope's end fails the test for any expectation not met
//
// Answers run on the main thread. An answer returns the code the dialog's
// ShowModal returns; use EXPECT_* inside it (ASSERT_* cannot return a code).

#include <wx/dialog.h>
#include <wx/string.h>

#include <functional>
#include <initializer_list>
#include <typeinfo>
#include <vector>

namespace testing_support {

struct ExpectedModal {
    // What the test expects, for failure messages.
    wxString description;
    // Whether a dialog is the one expected.
    std::function<bool(wxDialog&)> matches;
    // The answer: the code ShowModal returns.
    std::function<int(wxDialog&)> answer;
    // False: answered before the dialog shows (it never appears on screen;
    // works for every dialog, the toolkit's message boxes included).
    // True: answered from inside the dialog's own modal loop once it is on
    // screen, so the answer can take a screenshot and use the dialog's own
    // buttons; only for dialogs built on wxDialog by this program. The
    // dialog is ended with the answer's code unless the answer ended it.
    bool whileShown = false;
};

// Describes a dialog for failure messages: class, title and, for a message
// box, its text.
wxString describeDialog(wxDialog& dialog);

// A dialog of class T (or derived), answered before it shows.
template <class T>
ExpectedModal expectModal(std::function<int(T&)> answer) {
    ExpectedModal e;
    e.description = wxString("a modal ") + typeid(T).name();
    e.matches = [](wxDialog& d) { return dynamic_cast<T*>(&d) != nullptr; };
    e.answer = [answer](wxDialog& d) { return answer(dynamic_cast<T&>(d)); };
    return e;
}

// A dialog of class T (or derived), answered while it is on screen.
template <class T>
ExpectedModal expectModalShown(std::function<int(T&)> answer) {
    ExpectedModal e = expectModal<T>(std::move(answer));
    e.whileShown = true;
    return e;
}

// A message box (the toolkit's wxMessageDialog, which wxMessageBox shows),
// answered with `code` (wxID_OK, wxID_YES, wxID_NO, wxID_CANCEL). Its text
// and caption are stored where given.
ExpectedModal expectMessageBox(int code, wxString* message = nullptr, wxString* caption = nullptr);

// A scope of expectations, met in the order given. Scopes may nest (an
// answer may open its own); each checks its own expectations when it ends.
class ModalExpectations {
public:
    ModalExpectations(std::initializer_list<ExpectedModal> expected);
    ~ModalExpectations();
    ModalExpectations(const ModalExpectations&) = delete;
    ModalExpectations& operator=(const ModalExpectations&) = delete;

    // Expectations of this scope not met yet.
    size_t remaining() const;

private:
    std::vector<int> ids_;
};

// The guard itself (one per process).
class ModalGuard {
public:
    // Installs the hook; called once by the GUI test main.
    static void install();
    // Dialogs that reached the guard without an expectation since the
    // program started (each has already failed its test).
    static int unexpectedCount();
    // How many modal dialogs are running now.
    static int openCount();
};

}  // namespace testing_support
