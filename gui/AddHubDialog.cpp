#include "gui/AddHubDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/ControlCharacters.h"
#include "core/Language.h"
#include "core/ParseHostPort.h"
#include "core/Product.h"
#include "gui/CentreWhenShown.h"
#include "gui/LanguageFormat.h"
#include "gui/ModalDialogTracker.h"
#include "gui/SelectAllKey.h"
#include "gui/WebAddress.h"

namespace {
constexpr int kStaticTextId = 5105;

// A port field's text: a whole decimal number from 1 to 65535 (the control
// commands' reading, applied to the port alone).
bool readPort(const wxString& text, int* port) {
    for (wxUniChar c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    wxString host;
    return !text.empty() && parseHostPort("host:" + text, host, *port, 0);
}

// Texts shown in a message are shown without their control characters.
wxString quoted(const wxString& text) {
    return "\"" + replaceControlCharacters(text) + "\"";
}

// The refusals in English, for a translation whose placeholders do not fit.
const char* const kAddressPortRefusal =
    "The port in the address %s is not a whole number from 1 to 65535.";
const char* const kAddressRefusal =
    "%s is not a hub address. Enter an IP address or a host name made of the letters a to z, "
    "digits, \"-\" and \".\".";
const char* const kPortRefusal =
    "The port %s is not a whole number from 1 to 65535. Leave it empty for the default port.";
const char* const kTwoPortsRefusal =
    "The address names port %d and the port field port %d. Give the port in one place only.";
}  // namespace

const AddHubDialog::Kind AddHubDialog::kKnownHub{
    10000, 10001, 10002, 10003, "ADD_KNOWN_HUB_DIALOG_TITLE", "addKnownHubDialog"};
const AddHubDialog::Kind AddHubDialog::kHiddenHub{
    10010, 10011, 10012, 10013, "ADD_HIDDEN_HUB_DIALOG_TITLE", "addHidenHubDialog"};

AddHubDialog::AddHubDialog(wxWindow* parent, const Kind& kind, long defaultPort)
    : wxDialog(parent, kind.dialogId, getLanguageString(kind.titleKey), wxDefaultPosition,
               wxSize(350, 160), wxCAPTION | wxCLOSE_BOX | wxTAB_TRAVERSAL, kind.name),
      defaultPort_(defaultPort) {
    // Its own commands stay here; the list dialog behind it must not see
    // them. The fields sit inside the group box, so validation goes down.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS | wxWS_EX_VALIDATE_RECURSIVELY);
    build(kind);
    Bind(wxEVT_BUTTON, &AddHubDialog::handleAdvancedButton, this, kind.advancedId);
    Bind(wxEVT_BUTTON, &AddHubDialog::handleOkButton, this, wxID_OK);
    Bind(wxEVT_TEXT, &AddHubDialog::handleTextChanged, this, kind.hostId);
    Bind(wxEVT_TEXT, &AddHubDialog::handleTextChanged, this, kind.portId);
    Bind(wxEVT_CHAR_HOOK, &AddHubDialog::handleCharHook, this);
    centreWhenShown(this);
    reset();
}

AddHubDialog::~AddHubDialog() = default;

void AddHubDialog::build(const Kind& kind) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* group =
        new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                             wxDefaultSize, 0, "groupBox"),
                             wxVERTICAL);
    wxWindow* box = group->GetStaticBox();

    auto* hostRow = new wxBoxSizer(wxHORIZONTAL);
    hostRow->Add(new wxStaticText(box, kStaticTextId, getLanguageString("HUB_ADDRESS_LABEL"),
                                  wxDefaultPosition, wxDefaultSize, 0, "staticText"),
                 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    hostField_ = new wxTextCtrl(box, kind.hostId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "text");
    hostRow->Add(hostField_, 1, wxEXPAND | wxALL, 2);
    group->Add(hostRow, 0, wxEXPAND | wxALL, 2);

    auto* portRow = new wxBoxSizer(wxHORIZONTAL);
    portLabel_ = new wxStaticText(box, kStaticTextId, getLanguageString("HUB_PORT_LABEL"),
                                  wxDefaultPosition, wxDefaultSize, 0, "staticText");
    portRow->Add(portLabel_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    portField_ = new wxTextCtrl(box, kind.portId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "text");
    portField_->SetToolTip(getLanguageString("HUB_PORT_TIP"));
    portRow->Add(portField_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    group->Add(portRow, 0, wxEXPAND | wxALL, 2);
    top->Add(group, 0, wxEXPAND | wxALL, 5);

    top->Add(new wxStaticLine(this, kStaticTextId, wxDefaultPosition, wxDefaultSize,
                              wxLI_HORIZONTAL, "staticLine"),
             0, wxEXPAND | wxALL, 2);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    advancedButton_ =
        new wxButton(this, kind.advancedId, buttonLabel("ADVANCED_BUTTON_LABEL"), wxDefaultPosition,
                     wxDefaultSize, 0, wxDefaultValidator, "button");
    buttons->Add(advancedButton_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    buttons->Add(5, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    okButton_ = new wxButton(this, wxID_OK, buttonLabel("OK_BUTTON_LABEL"));
    okButton_->SetDefault();
    buttons->Add(okButton_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    buttons->Add(new wxButton(this, wxID_CANCEL, buttonLabel("CANCEL_BUTTON_LABEL")), 0,
                 wxALIGN_CENTER_VERTICAL | wxALL, 3);
    top->Add(buttons, 0, wxEXPAND | wxALL, 2);

    top->Add(350, 0, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    SetSizer(top);

    portLabel_->Show(advancedShown_);
    portField_->Show(advancedShown_);
    Layout();
}

int AddHubDialog::runModal() {
    if (IsIconized())
        Iconize(false);
    Fit();
    centreOnItsParent(this);
    Raise();
    SetFocus();
    hostField_->SetFocus();
    return ShowModal();
}

bool AddHubDialog::readEntry(Entry* entry, wxString* problem, wxTextCtrl** field) const {
    const auto refuse = [&](wxTextCtrl* wrong, const wxString& text) {
        if (problem)
            *problem = text;
        if (field)
            *field = wrong;
        return false;
    };
    const wxString typedHost = hostField_->GetValue();
    const wxString typedPort = portField_->GetValue();
    // No port in the address: parseHostPort gives 0.
    wxString host;
    int addressPort = 0;
    if (!parseHostPort(typedHost, host, addressPort, 0))
        return refuse(hostField_,
                      wxString::Format(checkedLanguageFormat("HUB_ADDRESS_PORT_INVALID_MSG", "s",
                                                             kAddressPortRefusal),
                                       quoted(typedHost)));
    if (host.empty())
        return refuse(hostField_, getLanguageString("HUB_ADDRESS_EMPTY_MSG"));
    if (!isIpLiteral(host) && !isPlainHostName(host))
        return refuse(hostField_, wxString::Format(checkedLanguageFormat("HUB_ADDRESS_INVALID_MSG",
                                                                         "s", kAddressRefusal),
                                                   quoted(host)));
    int fieldPort = 0;
    if (!typedPort.empty() && !readPort(typedPort, &fieldPort))
        return refuse(portField_, wxString::Format(checkedLanguageFormat("HUB_PORT_INVALID_MSG",
                                                                         "s", kPortRefusal),
                                                   quoted(typedPort)));
    long port = fieldPort != 0 ? fieldPort : defaultPort_;
    if (addressPort != 0) {
        // A port typed in the address and another one in the port field
        // leave the user's meaning open.
        if (fieldPort != 0 && fieldPort != defaultPort_ && fieldPort != addressPort)
            return refuse(hostField_,
                          wxString::Format(
                              checkedLanguageFormat("HUB_PORT_TWICE_MSG", "dd", kTwoPortsRefusal),
                              addressPort, fieldPort));
        port = addressPort;
    }
    if (entry) {
        entry->host = host;
        entry->port = port;
    }
    return true;
}

wxString AddHubDialog::host() const {
    Entry read;
    return readEntry(&read) ? read.host : hostField_->GetValue();
}

long AddHubDialog::port() const {
    Entry read;
    return readEntry(&read) ? read.port : defaultPort_;
}

wxString AddHubDialog::entry() const {
    return wxString::Format("%s:%ld", host(), port());
}

void AddHubDialog::reset() {
    hostField_->SetValue(wxEmptyString);
    portField_->SetValue(wxString::Format("%ld", defaultPort_));
    updateOkButton();
}

void AddHubDialog::toggleAdvanced() {
    advancedShown_ = !advancedShown_;
    portLabel_->Show(advancedShown_);
    portField_->Show(advancedShown_);
    advancedButton_->SetLabel(
        buttonLabel(advancedShown_ ? "STANDARD_BUTTON_LABEL" : "ADVANCED_BUTTON_LABEL"));
    Fit();
    // Grown or shrunk, it stays centred on the dialog it belongs to, unless
    // the user has put it elsewhere.
    if (!placedByUser(this))
        centreOnItsParent(this);
    hostField_->SetFocus();
}

// The typed address decides; what is wrong with it is said on OK.
void AddHubDialog::updateOkButton() {
    wxString trimmed = hostField_->GetValue();
    okButton_->Enable(!trimmed.Trim(true).Trim(false).empty());
}

void AddHubDialog::handleTextChanged(wxCommandEvent& event) {
    updateOkButton();
    event.Skip();
}

void AddHubDialog::handleAdvancedButton(wxCommandEvent& event) {
    toggleAdvanced();
    event.Skip();
}

// A disabled button cannot be clicked, but Enter in a field or a click sent
// by a program still arrives here: an entry the lists cannot store never
// ends the dialog with OK; the user is told why and the field to correct
// gets the focus with its text selected.
void AddHubDialog::handleOkButton(wxCommandEvent& event) {
    wxString problem;
    wxTextCtrl* field = hostField_;
    if (!readEntry(nullptr, &problem, &field)) {
        if (field == portField_ && !advancedShown_)
            toggleAdvanced();
        showMessageBox(problem, PROGRAM_TITLE, wxOK | wxICON_ERROR, this);
        field->SetFocus();
        field->SelectAll();
        return;
    }
    event.Skip();  // the toolkit validates the fields and ends the dialog
}

void AddHubDialog::handleCharHook(wxKeyEvent& event) {
    if (!selectAllOfFocusedField(event))
        event.Skip();
}
