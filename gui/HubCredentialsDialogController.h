#pragma once
// The hub certificates dialog: the pinned hub certificates by serial number,
// with storing a certificate file chosen by the user under a typed or
// selected serial (a new pin or a replacement) and removing a pin. Built on
// the stack by the window's menu command; the dialog runs modally inside the
// constructor, and every change is written when it is made.
//
// A serial names its pin exactly as the hub connection's certificate check
// names it (HubCertificatePins::pinName: letter case kept, plain names only,
// in "vnxcerts"), so storing and removing act on the very file a connection
// compares with. Only a file that holds a PEM certificate is stored. The
// files are reached through the Application's certificate operations, which
// write through a temporary file and a rename (over the control channel in
// the window that drives a service).
//
// The serial field says which pin the buttons act on, and the list shows
// selected the entry it names, if any. Only the user's own choice in the
// list (a key or a click there) puts an entry into the field: the row the
// list selects by itself as the keyboard passes into it is no choice, and a
// failed store leaves the field, the list and the buttons as they were. A
// button the keyboard is on that goes off hands the keyboard to the serial
// field, where Escape still closes the dialog. An empty field turns both
// buttons off, the add button named "Add" again: no pin is there to update.
// A removal, from the button or the list, leaves the keys in the serial
// field. Return with a serial typed acts as the add button (which stores or
// replaces that serial's pin, as the status line says); with the field
// empty, and Escape, close the dialog.
//
// The add button keeps the layout's label, in the user's language, while
// it adds; only "&Update", which the layout lacks, is the client's own.
//
// Main thread only.

#include <wx/dialog.h>
#include <wx/object.h>
#include <wx/string.h>

class Application;
class wxCommandEvent;
class wxListBox;
class wxTextCtrl;
struct WindowLookup;

class HubCredentialsDialogController : public wxObject {
public:
    // A chosen certificate file may hold at most this many bytes.
    static constexpr long kMaxCertificateFileSize = 0x4000;

    // Loads "addHubCredentials" with `parent`, fills the list and runs the
    // dialog; returns when the user has closed it.
    HubCredentialsDialogController(wxWindow* parent, Application* application);
    ~HubCredentialsDialogController() override;
    HubCredentialsDialogController(const HubCredentialsDialogController&) = delete;
    HubCredentialsDialogController& operator=(const HubCredentialsDialogController&) = delete;

    // What the dialog finds in the layout and the size it gives it.
    static WindowLookup layoutLookup();

    // The serial number a text of the serial field stands for: the text as
    // typed, without a ".pem" ending in any letter case.
    static wxString serialOf(const wxString& fieldText);

    // Follows every change of the serial field: the buttons and the status
    // line.
    void updateControls();

    Application* application;           // not owned
    wxDialog dialog;                    // "addHubCredentials"
    wxListBox* certListBox = nullptr;   // "hubCertListBox"
    wxTextCtrl* serialField = nullptr;  // "serialNumberTextCtrl"

private:
    void fillList();
    void handleListSelection(wxCommandEvent& event);
    // A key or a mouse button in the list: what it selects there is chosen.
    void handleListInput(wxEvent& event);
    void handleCloseClick(wxCommandEvent& event);
    void handleSerialChanged(wxCommandEvent& event);
    void handleAddButtonClick(wxCommandEvent& event);
    void handleRemoveButtonClick(wxCommandEvent& event);

    // The pin of the serial field's serial, or empty (the status line says
    // why) when the serial names no pin.
    wxString pinNameOrRefuse(const wxString& serial);
    // The list's entry equal to `serial`, or wxNOT_FOUND.
    int findEntry(const wxString& serial) const;
    void setStatus(const wxString& text);
    // Shows selected the entry the field names, or none.
    void selectFieldsEntry();

    // A key or a button press in the list is being handled.
    bool choosingInList_ = false;
    // The add button's label as the layout gives it.
    wxString addLabel_;
};
