#pragma once
// Asks the user for one password and whether it is to be saved: the window's
// answer when a hub protects a device with a password. The whole exchange
// happens inside the constructor (the dialog runs modally there); the caller
// then reads the answer and lets the object go.
//
// The password is what the user typed. Nothing here stores or logs it; it
// lives in this object and in the messages the caller posts.
//
// Main thread only.

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/string.h>

#include <functional>

struct WindowLookup;

class SaveablePasswordDialog : public wxEvtHandler {
public:
    // Loads "saveablePasswordDialog" with `parent`, gives it `title` and runs
    // it; returns when the user has closed it. The text above the field
    // shows the title whole and, on a line of its own, `detail` (which
    // device of which hub asks) when it is not empty. `running`, where
    // given, is told the dialog right before it runs and null once it has
    // returned: its caller may end it meanwhile (EndModal with wxID_CANCEL,
    // which yields no password).
    SaveablePasswordDialog(wxWindow* parent, const wxString& title,
                           const wxString& detail = wxString(),
                           const std::function<void(wxDialog*)>& running = {});
    ~SaveablePasswordDialog() override;

    SaveablePasswordDialog(const SaveablePasswordDialog&) = delete;
    SaveablePasswordDialog& operator=(const SaveablePasswordDialog&) = delete;

    // What the dialog finds in the layout and the size it starts from.
    static WindowLookup layoutLookup();

    // The text typed when the dialog ended with OK; empty after Cancel or
    // closing (also with the save box ticked).
    wxString getPassword() const { return password; }
    // True only when the dialog ended with OK and the save box ticked.
    bool isSaveChecked() const { return savePassword; }

private:
    void handleOkClick(wxCommandEvent& event);
    void handleCancelClick(wxCommandEvent& event);

    wxString password;
    bool savePassword = false;
    wxDialog dialog;
};
