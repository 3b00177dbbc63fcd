#pragma once
// The small dialog in which the user enters one hub by address and, behind
// "&Advanced", TCP port. Both hub list dialogs (known hubs, hidden hubs) use
// it; what each posts and lists is its own matter.
//
// What is typed is never stored as another address: nothing typed is
// dropped, and "OK" either takes the entry as typed or keeps the dialog open
// and says in a message box why not. The address is an IP address or a host
// name of the letters a to z, digits, "-" and "." (so never a ",", which
// would split the stored list); it may carry its port, as "host:port" or
// "[IPv6]:port" (the control commands' reading, parseHostPort). A port is a
// whole number from 1 to 65535, given in the address or in the port field;
// an empty port field stands for the default port. "OK" is enabled while an
// address is typed.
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
        const char* titleKey;  // in the language table
        const char* name;
    };
    static const Kind kKnownHub;   // "Add Known Hub"
    static const Kind kHiddenHub;  // "Add Hiden Hub"

    // An entry as OK takes it.
    struct Entry {
        wxString host;  // brackets of an IPv6 address removed
        long port = 0;
    };

    // Builds the dialog (not shown) with an empty host, the default port and
    // the port row hidden. `defaultPort`: 18574 with TLS, 18575 without.
    AddHubDialog(wxWindow* parent, const Kind& kind, long defaultPort);
    ~AddHubDialog() override;

    // Centres, raises and fits the dialog and runs it modally: wxID_OK (only
    // with a readable entry), or wxID_CANCEL (Cancel, the close box,
    // Escape). The fields keep their texts afterwards.
    int runModal();

    // Reads the two fields: true with the entry, or false with the text
    // telling the user what is wrong and the field to correct.
    bool readEntry(Entry* entry, wxString* problem = nullptr, wxTextCtrl** field = nullptr) const;
    // The host and port of a readable entry (the host as typed and the
    // default port otherwise), and "host:port" as the lists show it.
    wxString host() const;
    long port() const;
    wxString entry() const;
    // Whether "OK" may end the dialog with the texts as they are.
    bool isAcceptable() const { return readEntry(nullptr); }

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
