#include "gui/AddHubDialog.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "core/ParseHostPort.h"

namespace {
constexpr int kStaticTextId = 5105;
const char* const kPortCharacters = "0123456789";

// The control commands' own reading of a port (a whole decimal number from 1
// to 65535), applied to the port text alone.
bool readPort(const wxString& text, int* port) {
    if (text.empty() || text.find_first_not_of(kPortCharacters) != wxString::npos)
        return false;
    wxString host;
    return parseHostPort("host:" + text, host, *port, 0);
}
}  // namespace

const AddHubDialog::Kind AddHubDialog::kKnownHub{10000, 10001,           10002,
                                                 10003, "Add Known Hub", "addKnownHubDialog"};
const AddHubDialog::Kind AddHubDialog::kHiddenHub{10010, 10011,           10012,
                                                  10013, "Add Hiden Hub", "addHidenHubDialog"};
const char* const AddHubDialog::kHostCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";

AddHubDialog::AddHubDialog(wxWindow* parent, const Kind& kind, long defaultPort)
    : wxDialog(parent, kind.dialogId, wxGetTranslation(kind.title), wxDefaultPosition,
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
    hostRow->Add(new wxStaticText(box, kStaticTextId, _("Hub Address"), wxDefaultPosition,
                                  wxDefaultSize, 0, "staticText"),
                 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    hostField_ = new wxTextCtrl(box, kind.hostId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "text");
    hostRow->Add(hostField_, 1, wxEXPAND | wxALL, 2);
    group->Add(hostRow, 0, wxEXPAND | wxALL, 2);

    auto* portRow = new wxBoxSizer(wxHORIZONTAL);
    portLabel_ = new wxStaticText(box, kStaticTextId,
                                  _("Hub TCP Port (most systems should leave at default)"),
                                  wxDefaultPosition, wxDefaultSize, 0, "staticText");
    portRow->Add(portLabel_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    portField_ = new wxTextCtrl(box, kind.portId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "text");
    portField_->SetToolTip(_("1 to 65535; empty for the default port"));
    portRow->Add(portField_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    group->Add(portRow, 0, wxEXPAND | wxALL, 2);
    top->Add(group, 0, wxEXPAND | wxALL, 5);

    top->Add(new wxStaticLine(this, kStaticTextId, wxDefaultPosition, wxDefaultSize,
                              wxLI_HORIZONTAL, "staticLine"),
             0, wxEXPAND | wxALL, 2);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    advancedButton_ = new wxButton(this, kind.advancedId, _("&Advanced"), wxDefaultPosition,
                                   wxDefaultSize, 0, wxDefaultValidator, "button");
    buttons->Add(advancedButton_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    buttons->Add(5, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    okButton_ = new wxButton(this, wxID_OK, _("OK"));
    okButton_->SetDefault();
    buttons->Add(okButton_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                 3);
    top->Add(buttons, 0, wxEXPAND | wxALL, 2);

    top->Add(350, 0, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    SetSizer(top);

    portLabel_->Show(advancedShown_);
    portField_->Show(advancedShown_);
    Layout();
}

int AddHubDialog::runModal() {
    CentreOnParent(wxBOTH);
    if (IsIconized())
        Iconize(false);
    Raise();
    SetFocus();
    Fit();
    wxTextValidator hostFilter(wxFILTER_INCLUDE_CHAR_LIST | wxFILTER_EMPTY);
    hostFilter.SetCharIncludes(kHostCharacters);
    hostField_->SetValidator(hostFilter);
    wxTextValidator portFilter(wxFILTER_INCLUDE_CHAR_LIST);
    portFilter.SetCharIncludes(kPortCharacters);
    portField_->SetValidator(portFilter);
    hostField_->SetFocus();
    return ShowModal();
}

wxString AddHubDialog::host() const {
    return hostField_->GetValue();
}

long AddHubDialog::port() const {
    int port = 0;
    return readPort(portField_->GetValue(), &port) ? port : defaultPort_;
}

wxString AddHubDialog::entry() const {
    return wxString::Format("%s:%ld", host(), port());
}

bool AddHubDialog::isAcceptableHost(const wxString& host) {
    if (host.empty())
        return false;
    const wxString allowed = kHostCharacters;
    for (wxUniChar c : host) {
        if (allowed.Find(c) == wxNOT_FOUND)
            return false;
    }
    return true;
}

bool AddHubDialog::isAcceptablePortText(const wxString& portText) {
    int port = 0;
    return portText.empty() || readPort(portText, &port);
}

bool AddHubDialog::isAcceptable() const {
    return isAcceptableHost(host()) && isAcceptablePortText(portField_->GetValue());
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
    advancedButton_->SetLabel(advancedShown_ ? _("&Standard") : _("&Advanced"));
    Fit();
    hostField_->SetFocus();
}

void AddHubDialog::updateOkButton() {
    okButton_->Enable(isAcceptable());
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
// ends the dialog with OK.
void AddHubDialog::handleOkButton(wxCommandEvent& event) {
    if (!isAcceptable()) {
        wxBell();
        return;
    }
    event.Skip();  // the toolkit validates the fields and ends the dialog
}

// Ctrl+A selects the whole text of both fields.
void AddHubDialog::handleCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == 'A' && event.ControlDown()) {
        hostField_->SelectAll();
        portField_->SelectAll();
        return;
    }
    event.Skip();
}
