#pragma once
// The small dialog in which the user enters one hub by address and, behind
// "&Advanced", TCP port. Both hub list dialogs (known hubs, hidden hubs) use
// it; what each posts and lists is its own matter. "OK" is enabled only for
// an entry the hub lists can store: a host of letters, figures, "." and "-"
// (so never a ",", which would split into two entries) and a port that is
// empty (the default) or a whole number from 1 to 65535, the rule of the
// control commands that add and remove hubs.
//
// Threads: main thread only.

#include <wx/dialog.h>

class wxButton;
class wxKeyEvent;
class wxStaticText;
class wxTextCtrl;

class AddHubDialog : public wxDialog {
public:
    // What tells the two add dialogs apart: their ids, title and name.
    struct Kind {
        int dialogId;
        int hostId;
        int portId;
        int advancedId;
        const char* title;
        const char* name;
    };
    static const Kind kKnownHub;   // "Add Known Hub"
    static const Kind kHiddenHub;  // "Add Hiden Hub"

    // Characters a host may hold.
    static const char* const kHostCharacters;

    // Builds the dialog (not shown) with an empty host, the default port and
    // the port row hidden. `defaultPort`: 18574 with TLS, 18575 without.
    AddHubDialog(wxWindow* parent, const Kind& kind, long defaultPort);
    ~AddHubDialog() override;

    // Centres, raises and fits the dialog, gives both fields their typing
    // filters and runs it modally: wxID_OK, or wxID_CANCEL (Cancel, the
    // close box, Escape). The fields keep their texts afterwards.
    int runModal();

    // The host as typed.
    wxString host() const;
    // The port typed, or the default port when the port text is empty.
    long port() const;
    // "host:port" as the lists show it.
    wxString entry() const;
    // Whether "OK" may end the dialog with the texts as they are.
    bool isAcceptable() const;
    static bool isAcceptableHost(const wxString& host);
    static bool isAcceptablePortText(const wxString& portText);

    // Empty host (which disables "OK") and the default port.
    void reset();
    // Shows or hides the port row ("&Advanced" / "&Standard").
    void toggleAdvanced();
    bool advancedShown() const { return advancedShown_; }

    long defaultPort() const { return defaultPort_; }
    wxTextCtrl* hostField() const { return hostField_; }
    wxTextCtrl* portField() const { return portField_; }
    wxStaticText* portLabel() const { return portLabel_; }
    wxButton* okButton() const { return okButton_; }
    wxButton* advancedButton() const { return advancedButton_; }

private:
    void build(const Kind& kind);
    void updateOkButton();
    void handleTextChanged(wxCommandEvent& event);
    void handleAdvancedButton(wxCommandEvent& event);
    void handleOkButton(wxCommandEvent& event);
    void handleCharHook(wxKeyEvent& event);

    long defaultPort_;
    bool advancedShown_ = false;
    wxTextCtrl* hostField_ = nullptr;
    wxTextCtrl* portField_ = nullptr;
    wxStaticText* portLabel_ = nullptr;
    wxButton* okButton_ = nullptr;
    wxButton* advancedButton_ = nullptr;
};
