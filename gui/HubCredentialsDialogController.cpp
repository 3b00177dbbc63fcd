#include "gui/HubCredentialsDialogController.h"

#include <wx/button.h>
#include <wx/convauto.h>
#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "core/Application.h"
#include "core/CertFiles.h"
#include "core/ControlCharacters.h"
#include "gui/CentreWhenShown.h"
#include "gui/LayoutLookups.h"
#include "hub/HubCertificatePins.h"

namespace {

const char* const kPinExtension = ".pem";
const char* const kCredentialsDialogName = "addHubCredentials";
const wxSize kDialogSize(400, 350);

constexpr LayoutControl<wxTextCtrl> kSerialField{"serialNumberTextCtrl"};
// The list orders the pins: they are appended as the folder lists them.
constexpr LayoutControl<wxListBox> kCertList{"hubCertListBox", wxLB_SORT};
constexpr LayoutControl<wxStaticText> kStatusLine{"updateStatusStaticText"};
constexpr LayoutControl<wxButton> kAddPinButton{"addButton"};
constexpr LayoutControl<wxButton> kRemovePinButton{"removeButton"};
constexpr LayoutControl<wxButton> kCredentialsCloseButton{"wxID_OK"};

wxStaticText* statusLine(wxDialog& dialog) {
    return kStatusLine.in(dialog);
}

// A failure: shown in the status line and logged as an error.
void logFailure(const wxString& text) {
    wxLogError("%s", text);
}

}  // namespace

WindowLookup HubCredentialsDialogController::layoutLookup() {
    return {
        kCredentialsDialogName,
        false,
        kDialogSize,
        kCredentialsCloseButton.name,
        {lookupOf(kSerialField), lookupOf(kCertList), lookupOf(kStatusLine),
         lookupOf(kAddPinButton), lookupOf(kRemovePinButton), lookupOf(kCredentialsCloseButton)}};
}

HubCredentialsDialogController::HubCredentialsDialogController(wxWindow* parent,
                                                               Application* application)
    : application(application) {
    if (!wxXmlResource::Get()->LoadDialog(&dialog, parent, kCredentialsDialogName)) {
        wxLogError("The hub certificates dialog cannot be loaded");
        return;
    }
    centreWhenShown(&dialog);
    certListBox = kCertList.in(dialog);
    serialField = kSerialField.in(dialog);
    if (!certListBox || !serialField || !statusLine(dialog) || !kAddPinButton.in(dialog) ||
        !kRemovePinButton.in(dialog)) {
        wxLogError("The hub certificates dialog lacks its controls");
        return;
    }
    dialog.Bind(wxEVT_LISTBOX, &HubCredentialsDialogController::handleListSelection, this,
                kCertList.id());
    dialog.Bind(wxEVT_BUTTON, &HubCredentialsDialogController::handleCloseClick, this,
                kCredentialsCloseButton.id());
    dialog.Bind(wxEVT_BUTTON, &HubCredentialsDialogController::handleAddButtonClick, this,
                kAddPinButton.id());
    dialog.Bind(wxEVT_BUTTON, &HubCredentialsDialogController::handleRemoveButtonClick, this,
                kRemovePinButton.id());
    dialog.Bind(wxEVT_TEXT, &HubCredentialsDialogController::handleSerialChanged, this,
                kSerialField.id());
    // The layout's own label, in the user's language.
    addLabel_ = kAddPinButton.in(dialog)->GetLabel();
    certListBox->Bind(wxEVT_KEY_DOWN, &HubCredentialsDialogController::handleListInput, this);
    certListBox->Bind(wxEVT_LEFT_DOWN, &HubCredentialsDialogController::handleListInput, this);
    certListBox->Bind(wxEVT_LEFT_DCLICK, &HubCredentialsDialogController::handleListInput, this);
    // SetValue sends its change event even for an unchanged empty text: the
    // dialog opens in the empty state.
    serialField->SetValue(wxString());
    fillList();
    dialog.SetSize(kDialogSize);
    dialog.Centre(wxBOTH);
    dialog.ShowModal();
}

HubCredentialsDialogController::~HubCredentialsDialogController() = default;

wxString HubCredentialsDialogController::serialOf(const wxString& fieldText) {
    const size_t n = wxStrlen(kPinExtension);
    if (fieldText.length() >= n && fieldText.Right(n).IsSameAs(kPinExtension, false))
        return fieldText.Left(fieldText.length() - n);
    return fieldText;
}

// The names of the pin files, shown without their extension.
void HubCredentialsDialogController::fillList() {
    wxStringTokenizer names(application->certList(kHubCertFolder), "\n", wxTOKEN_STRTOK);
    while (names.HasMoreTokens()) {
        const wxString name = names.GetNextToken();
        if (name.EndsWith(kPinExtension))
            certListBox->Append(name.Left(name.length() - wxStrlen(kPinExtension)));
    }
}

int HubCredentialsDialogController::findEntry(const wxString& serial) const {
    // File names are told apart by letter case, and so are the entries.
    return certListBox->FindString(serial, true);
}

void HubCredentialsDialogController::setStatus(const wxString& text) {
    statusLine(dialog)->SetLabel(text);
    dialog.Layout();
}

void HubCredentialsDialogController::selectFieldsEntry() {
    const int entry = findEntry(serialOf(serialField->GetValue()));
    if (certListBox->GetSelection() != entry)
        certListBox->SetSelection(entry);
}

void HubCredentialsDialogController::updateControls() {
    auto* add = kAddPinButton.in(dialog);
    auto* remove = kRemovePinButton.in(dialog);
    const wxString text = serialField->GetValue();
    selectFieldsEntry();
    // A disabled button drops the keyboard, and with it Escape.
    const wxWindow* focused = wxWindow::FindFocus();
    const bool removeGoesOff = text.empty() || findEntry(serialOf(text)) == wxNOT_FOUND;
    if ((focused == add && text.empty()) || (focused == remove && removeGoesOff))
        serialField->SetFocus();
    if (text.empty()) {
        // Off, and naming no pin to update: there is no serial.
        add->Enable(false);
        add->SetLabel(addLabel_);
        remove->Enable(false);
        setStatus("Select or type serial number.");
    } else if (findEntry(serialOf(text)) != wxNOT_FOUND) {
        add->Enable(true);
        add->SetLabel("&Update");
        remove->Enable(true);
        setStatus("Update/remove certificate file.");
    } else {
        add->Enable(true);
        add->SetLabel(addLabel_);
        remove->Enable(false);
        setStatus("Add certificate file.");
    }
    // Return does what the status line names: with a serial typed, what the
    // add button does (store or replace its pin); without one, close.
    wxButton* close = kCredentialsCloseButton.in(dialog);
    if (!text.empty())
        add->SetDefault();
    else if (close)
        close->SetDefault();
}

wxString HubCredentialsDialogController::pinNameOrRefuse(const wxString& serial) {
    const wxString name = HubCertificatePins::pinName(serial);
    if (name.empty()) {
        const wxString refusal =
            wxString::Format("'%s' is not a hub serial number.", replaceControlCharacters(serial));
        logFailure(refusal);
        setStatus(refusal);
    }
    return name;
}

// The list selects its first row by itself when the keyboard first passes
// into it: that would put another hub's serial in place of the one typed,
// and the next store would replace that hub's pin.
void HubCredentialsDialogController::handleListSelection(wxCommandEvent&) {
    const int selected = certListBox->GetSelection();
    if (!choosingInList_) {
        selectFieldsEntry();
        return;
    }
    if (selected != wxNOT_FOUND)
        serialField->SetValue(certListBox->GetString(selected));
}

void HubCredentialsDialogController::handleListInput(wxEvent& event) {
    event.Skip();
    if (choosingInList_)
        return;
    choosingInList_ = true;
    // The list selects while it handles the key or the press, before the
    // main loop turns again.
    certListBox->CallAfter([this] { choosingInList_ = false; });
}

void HubCredentialsDialogController::handleCloseClick(wxCommandEvent&) {
    dialog.EndModal(wxID_OK);
}

void HubCredentialsDialogController::handleSerialChanged(wxCommandEvent&) {
    updateControls();
}

void HubCredentialsDialogController::handleAddButtonClick(wxCommandEvent&) {
    const wxString serial = serialOf(serialField->GetValue());
    const wxString name = pinNameOrRefuse(serial);
    if (name.empty())
        return;

    wxFileDialog chooser(nullptr, "Choose a credential file", wxGetHomeDir(), wxString(),
                         "PEM files (*.pem)|*.pem|All files (*.*)|*.*",
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK)
        return;
    const wxString path = chooser.GetPath();

    wxString result;
    wxFile file;
    wxString contents;
    if (path.empty() || !wxFile::Exists(path) || !file.Open(path, wxFile::read)) {
        result = wxString::Format("Can't open certificate '%s'.", path);
    } else if (file.Length() > kMaxCertificateFileSize || !file.ReadAll(&contents, wxConvAuto())) {
        result = wxString::Format("Can't load certificate '%s'.", path);
    } else if (!HubCertificatePins::isReadablePin(contents.utf8_string())) {
        // Stored, it would only make the hub's every login fail.
        result = wxString::Format("No PEM certificate in '%s'.", path);
    } else if (!application->certAdd(name, contents)) {
        result = wxString::Format("Can't store certificate '%s'.", name);
    } else {
        if (findEntry(serial) == wxNOT_FOUND)
            certListBox->Append(serial);
        certListBox->SetSelection(findEntry(serial));
        serialField->SetValue(serial);
        setStatus(wxString::Format("Cert saved for Hub '%s'.", serial));
        return;
    }
    logFailure(result);
    setStatus(result);
}

void HubCredentialsDialogController::handleRemoveButtonClick(wxCommandEvent&) {
    const wxString serial = serialOf(serialField->GetValue());
    const wxString name = pinNameOrRefuse(serial);
    if (name.empty())
        return;
    if (!application->certRemove(name)) {
        logFailure(wxString::Format("Can't remove %s", name));
        return;
    }
    const int entry = findEntry(serial);
    if (entry != wxNOT_FOUND) {
        certListBox->Deselect(entry);
        certListBox->Delete(static_cast<unsigned>(entry));
    }
    serialField->SetValue(wxString());
    // Both buttons are off now, and the list has no entry chosen: the keys
    // go to the serial field, where typing names the next pin.
    serialField->SetFocus();
}
