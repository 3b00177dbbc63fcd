/*
 * Runs the settings dialog and its restore-defaults confirmation, all from the constructor:
 * readSettings copies the stored values into reference fields, fillControls and showSettings put
 * them into the controls, and the dialog then runs modally. Save ends the dialog only when
 * checkEntries accepts every entry, and the constructor then calls saveSettings, which compares
 * the controls with the reference fields and, when anything differs, writes the edited keys and
 * posts bus messages. The defaults button asks for confirmation in a child dialog, then resets the
 * configuration and the certificate files and puts the defaults into both the reference fields and
 * the controls, so a later Save compares against them.
 */
#include "gui/SettingsDialogController.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/xrc/xmlres.h>

#include "core/Application.h"
#include "core/Bus.h"
#include "core/CertFiles.h"
#include "core/ConfigKeys.h"
#include "core/Language.h"
#include "core/Product.h"
#include "core/payloads/EmptyPayload.h"
#include "gui/CentreWhenShown.h"
#include "gui/LanguageFormat.h"
#include "gui/LayoutLookups.h"
#include "gui/ModalDialogTracker.h"
#include "gui/SelectAllKey.h"

namespace {

// The configuration keys of the edited settings; kAutoFind is used as the key itself, the others
// through their key member.
const char* const kClientIdKey = config::kClientId.key;
const char* const kAutoMinimizeKey = config::kAutoMinimize.key;
const char* const kAutoFindKey = config::kAutoFind;
const char* const kHideUnauthorizedKey = config::kHideUnauthorized.key;
const char* const kAutoRegisterHubCertKey = config::kAutoRegisterHubCert.key;
const char* const kLookupPeriodKey = config::kAutoRefreshLookupPeriod.key;
const char* const kLookupWaitKey = config::kBonjourLookupTimeout.key;
const char* const kKeepAlivePeriodKey = config::kKeepAlivePeriod.key;
const char* const kKeepAliveTimeoutKey = config::kKeepAliveTimeout.key;

// The defaults of the core's readers of these keys.
constexpr bool kDefaultAutoRegisterHubCert = config::kAutoRegisterHubCert.fallback;
constexpr long kDefaultLookupPeriod = config::kAutoRefreshLookupPeriod.fallback;
constexpr long kDefaultLookupWait = config::kBonjourLookupTimeout.fallback;
constexpr int kDefaultKeepAlivePeriod = config::kKeepAlivePeriod.fallback;
constexpr int kDefaultKeepAliveTimeout = config::kKeepAliveTimeout.fallback;

// Save ends the dialog with 1 and Cancel with 0; the constructor saves only on 1, so Escape's
// wxID_CANCEL writes nothing either.
constexpr int kSaveResult = 1;
constexpr int kCancelResult = 0;
constexpr int kEscapeKey = 27;

const char* const kSettingsDialogName = "settingsDialog";
const char* const kRestoreDialogName = "restoreDefaultsDialog";

constexpr LayoutControl<wxTextCtrl> kClientIdField{"clientIdTextCtrl"};
constexpr LayoutControl<wxTextCtrl> kLookupPeriodField{"settingsLookupPeriodTextCtrl"};
constexpr LayoutControl<wxTextCtrl> kLookupWaitField{"settingsLookupWaitTextCtrl"};
constexpr LayoutControl<wxTextCtrl> kKeepAlivePeriodField{"keepAlivePeriodTextCtrl"};
constexpr LayoutControl<wxTextCtrl> kKeepAliveTimeoutField{"keepAliveTimeoutTextCtrl"};
// The controls bindControls requires; layoutLookup lists them in this order, the text fields
// first.
const LayoutControl<wxTextCtrl>* const kTextFields[] = {&kClientIdField, &kKeepAlivePeriodField,
                                                        &kKeepAliveTimeoutField,
                                                        &kLookupPeriodField, &kLookupWaitField};

constexpr LayoutControl<wxCheckBox> kStartMinimizedBox{"startMinimizedCheckBox"};
constexpr LayoutControl<wxCheckBox> kAutoFindBox{"autofindHubsCheckBox"};
constexpr LayoutControl<wxCheckBox> kHideUnauthorizedBox{"hideUnauthorizedHubsCheckBox"};
constexpr LayoutControl<wxCheckBox> kAutoRegisterHubCertBox{"autoRegisterHubCertCheckBox"};
const LayoutControl<wxCheckBox>* const kCheckBoxes[] = {
    &kStartMinimizedBox, &kAutoFindBox, &kHideUnauthorizedBox, &kAutoRegisterHubCertBox};

constexpr LayoutControl<wxButton> kSaveButton{"settingsSaveButton"};
constexpr LayoutControl<wxButton> kCancelButton{"settingsCancelButton"};
constexpr LayoutControl<wxButton> kDefaultsButton{"settingsDefaultsButton"};
const LayoutControl<wxButton>* const kSettingsButtons[] = {&kSaveButton, &kCancelButton,
                                                           &kDefaultsButton};
// Optional: a refused entry's page is brought forward when it is there.
constexpr LayoutControl<wxNotebook> kSettingsPages{"settingsNotebook"};

// In the confirmation dialog: when ticked, the client id survives the restore.
constexpr LayoutControl<wxCheckBox> kKeepUsersBox{"keepUsersCheckBox"};
// The confirmation's answer is the stock OK; Cancel is its default, so that
// Return keeps the settings.
constexpr LayoutControl<wxButton> kRestoreButton{"wxID_OK"};
constexpr LayoutControl<wxButton> kKeepButton{"wxID_CANCEL"};

// These helpers dereference what they find, so they rely on bindControls having found every
// control before the dialog runs.
wxTextCtrl* textField(wxDialog& dialog, const LayoutControl<wxTextCtrl>& field) {
    return field.in(dialog);
}

wxCheckBox* checkBox(wxDialog& dialog, const LayoutControl<wxCheckBox>& box) {
    return box.in(dialog);
}

wxString text(wxDialog& dialog, const LayoutControl<wxTextCtrl>& field) {
    return textField(dialog, field)->GetValue();
}

bool checked(wxDialog& dialog, const LayoutControl<wxCheckBox>& box) {
    return checkBox(dialog, box)->GetValue();
}

// The number of a text already accepted by checkEntries.
int period(wxDialog& dialog, const LayoutControl<wxTextCtrl>& field) {
    // Every accepted range ends at 86400 or below, so the narrowing to int keeps the value.
    long value = 0;
    text(dialog, field).Trim(true).Trim(false).ToLong(&value);
    return static_cast<int>(value);
}

}  // namespace

// Text fields, then check boxes, then buttons, then the optional notebook, each group in its
// array's order.
WindowLookup SettingsDialogController::layoutLookup() {
    WindowLookup lookup{kSettingsDialogName, false, wxDefaultSize, kSaveButton.name, {}};
    for (const auto* field : kTextFields)
        lookup.controls.push_back(lookupOf(*field));
    for (const auto* box : kCheckBoxes)
        lookup.controls.push_back(lookupOf(*box));
    for (const auto* button : kSettingsButtons)
        lookup.controls.push_back(lookupOf(*button));
    lookup.controls.push_back(lookupOf(kSettingsPages));
    return lookup;
}

WindowLookup SettingsDialogController::restoreLookup() {
    return {kRestoreDialogName,
            false,
            wxDefaultSize,
            kKeepButton.name,
            {lookupOf(kKeepUsersBox), lookupOf(kRestoreButton), lookupOf(kKeepButton)}};
}

// Searching for hubs more rarely than once a day would leave a hub that went
// away unconnected for longer than anyone waits.
const SettingsDialogController::Range SettingsDialogController::kLookupPeriodRange{1, 86400};
// The timeout's own floor of 2 is raised by checkEntries to one above the entered period: a period
// of 30 makes the least timeout 31.
const SettingsDialogController::Range SettingsDialogController::kLookupWaitRange{1, 255};
const SettingsDialogController::Range SettingsDialogController::kKeepAlivePeriodRange{1, 600};
const SettingsDialogController::Range SettingsDialogController::kKeepAliveTimeoutRange{2, 3600};

SettingsDialogController::SettingsDialogController(wxWindow* parent, Application* application)
    : application(application) {
    // Without an application nothing is loaded, read, shown or written.
    if (!application)
        return;
    // The confirmation belongs to the settings dialog: as its child it always
    // stands above it.
    if (!wxXmlResource::Get()->LoadDialog(&dialog, parent, kSettingsDialogName) ||
        !wxXmlResource::Get()->LoadDialog(&restoreDialog, &dialog, kRestoreDialogName)) {
        wxLogError("The settings dialog cannot be loaded");
        return;
    }
    restoreDialog.SetTitle(PROGRAM_TITLE);
    centreWhenShown(&dialog);
    centreWhenShown(&restoreDialog);
    // A missing control leaves the dialog unshown, so no later step meets a null control.
    if (!bindControls()) {
        wxLogError("The settings dialog lacks its controls");
        return;
    }
    // readSettings must come first: the controls show the reference fields it fills, and
    // saveSettings later compares against the same fields.
    readSettings();
    fillControls();
    dialog.Centre(wxBOTH);
    // Cancel, Escape and closing give results other than kSaveResult, so they leave the
    // configuration as it was.
    if (dialog.ShowModal() == kSaveResult)
        saveSettings();
}

SettingsDialogController::~SettingsDialogController() = default;

// Every control is checked before any binding, so a dialog lacking one gets no handlers at all.
bool SettingsDialogController::bindControls() {
    for (const auto* field : kTextFields) {
        if (!field->in(dialog))
            return false;
    }
    for (const auto* box : kCheckBoxes) {
        if (!box->in(dialog))
            return false;
    }
    for (const auto* button : kSettingsButtons) {
        if (!button->in(dialog))
            return false;
    }
    // The confirmation's keep box is required too, as the restore reads it without a check.
    if (!kKeepUsersBox.in(restoreDialog))
        return false;
    dialog.Bind(wxEVT_BUTTON, &SettingsDialogController::handleSaveButtonPressed, this,
                kSaveButton.id());
    dialog.Bind(wxEVT_BUTTON, &SettingsDialogController::handleCancelButtonPressed, this,
                kCancelButton.id());
    dialog.Bind(wxEVT_BUTTON, &SettingsDialogController::handleRestoreDefaultsButtonPressed, this,
                kDefaultsButton.id());
    // The char hook sees keys before the focused control, which lets Escape and Ctrl+A be handled
    // for the whole dialog.
    dialog.Bind(wxEVT_CHAR_HOOK, &SettingsDialogController::handleCharHook, this);
    return true;
}

// The numbers are kept as the decimal text the fields show, so saveSettings tells a change by
// comparing strings.
void SettingsDialogController::readSettings() {
    clientId = application->configReadString(kClientIdKey, wxString());
    startMinimized = application->configReadBool(kAutoMinimizeKey, false);
    // The auto-find switch's own default, so the box shows what it does.
    autoFind = application->configReadBool(kAutoFindKey, application->autoFindAtStart);
    hideUnauthorized = application->configReadBool(kHideUnauthorizedKey, false);
    autoRegisterHubCert =
        application->configReadBool(kAutoRegisterHubCertKey, kDefaultAutoRegisterHubCert);
    keepAlivePeriod = wxString::Format(
        "%d", application->configReadInt(kKeepAlivePeriodKey, kDefaultKeepAlivePeriod));
    keepAliveTimeout = wxString::Format(
        "%d", application->configReadInt(kKeepAliveTimeoutKey, kDefaultKeepAliveTimeout));
    lookupPeriod = wxString::Format(
        "%ld", application->configReadLong(kLookupPeriodKey, kDefaultLookupPeriod));
    lookupWait =
        wxString::Format("%ld", application->configReadLong(kLookupWaitKey, kDefaultLookupWait));
}

// ChangeValue fills the field without a text event; selecting after moving to the end leaves the
// whole id selected, so typing replaces it.
void SettingsDialogController::fillControls() {
    wxTextCtrl* idField = textField(dialog, kClientIdField);
    idField->ChangeValue(clientId);
    idField->SetMaxLength(config::kClientIdMaxLength);
    idField->SetInsertionPointEnd();
    idField->SelectAll();
    showSettings();
}

// Shared with restoreDefaults; the client id field is not touched here, restoreDefaults clears it
// itself when the id goes.
void SettingsDialogController::showSettings() {
    checkBox(dialog, kStartMinimizedBox)->SetValue(startMinimized);
    checkBox(dialog, kAutoFindBox)->SetValue(autoFind);
    checkBox(dialog, kHideUnauthorizedBox)->SetValue(hideUnauthorized);
    checkBox(dialog, kAutoRegisterHubCertBox)->SetValue(autoRegisterHubCert);
    textField(dialog, kLookupPeriodField)->ChangeValue(lookupPeriod);
    textField(dialog, kLookupWaitField)->ChangeValue(lookupWait);
    textField(dialog, kKeepAlivePeriodField)->ChangeValue(keepAlivePeriod);
    textField(dialog, kKeepAliveTimeoutField)->ChangeValue(keepAliveTimeout);
}

// Accepts only plain decimal digits after trimming both ends: " 300 " gives 300, while "-5", "3.5"
// and "+7" are refused. The value is written only on success.
bool SettingsDialogController::readPeriod(const wxString& text, const Range& range, long* value) {
    wxString number = text;
    number.Trim(true).Trim(false);
    // Beyond ten figures the number is out of every range, and ToLong is
    // spared an overflow.
    if (number.empty() || number.length() > 10 ||
        number.find_first_not_of("0123456789") != wxString::npos)
        return false;
    long read = 0;
    if (!number.ToLong(&read, 10) || read < range.min || read > range.max)
        return false;
    *value = read;
    return true;
}

// Stops at the first refused entry: the client id first, then the periods in the table's order, so
// at most one message is shown per Save.
bool SettingsDialogController::checkEntries() {
    wxTextCtrl* idField = textField(dialog, kClientIdField);
    if (idField->GetValue().empty()) {
        refuseEntry(idField, getLanguageString("CLIENT_ID_EMPTY_MSG"));
        return false;
    }
    // The period's row comes before the timeout's, so by the timeout's turn keepAlive holds the
    // entered period; it starts at the period's minimum only until then.
    long keepAlive = kKeepAlivePeriodRange.min;
    const struct {
        const LayoutControl<wxTextCtrl>* field;
        const char* label;
        Range range;
        long* value;
    } periods[] = {
        {&kLookupPeriodField, "LOOKUP_PERIOD_LABEL", kLookupPeriodRange, nullptr},
        {&kLookupWaitField, "LOOKUP_WAIT_LABEL", kLookupWaitRange, nullptr},
        {&kKeepAlivePeriodField, "KEEP_ALIVE_PERIOD_LABEL", kKeepAlivePeriodRange, &keepAlive},
        {&kKeepAliveTimeoutField, "KEEP_ALIVE_TIMEOUT_LABEL", kKeepAliveTimeoutRange, nullptr},
    };
    // The message takes the two ends of the range applied, as ints.
    const wxString rangeFormat = checkedLanguageFormat(
        "NUMBER_OUT_OF_RANGE_MSG", "dd", "Please enter a whole number from %d to %d.");
    for (const auto& p : periods) {
        Range range = p.range;
        // The timeout runs from the last sign of life, which comes once per
        // period: a timeout not above the period closes healthy connections.
        if (p.field == &kKeepAliveTimeoutField && range.min <= keepAlive)
            range.min = keepAlive + 1;
        long value = 0;
        wxTextCtrl* field = textField(dialog, *p.field);
        if (!readPeriod(field->GetValue(), range, &value)) {
            // The refusal names the range actually applied, so after a period of 30 it asks for a
            // timeout from 31 to 3600.
            refuseEntry(field, getLanguageString(p.label) + "\n" +
                                   wxString::Format(rangeFormat, static_cast<int>(range.min),
                                                    static_cast<int>(range.max)));
            return false;
        }
        if (p.value)
            *p.value = value;
    }
    return true;
}

// The message box comes first and is modal; only after it closes does the field's page come
// forward and the field get the focus, with its text selected for retyping.
void SettingsDialogController::refuseEntry(wxTextCtrl* field, const wxString& message) {
    showMessageBox(message, PROGRAM_TITLE, wxOK | wxICON_ERROR, &dialog);
    if (auto* notebook = kSettingsPages.in(dialog)) {
        // Each page is checked; the field lies on one page only, so only that page is selected.
        for (size_t page = 0; page < notebook->GetPageCount(); ++page) {
            if (notebook->GetPage(page)->IsDescendant(field))
                notebook->SetSelection(page);
        }
    }
    field->SetFocus();
    field->SelectAll();
}

void SettingsDialogController::handleSaveButtonPressed(wxCommandEvent&) {
    if (checkEntries())
        dialog.EndModal(kSaveResult);
}

void SettingsDialogController::handleCancelButtonPressed(wxCommandEvent&) {
    dialog.EndModal(kCancelResult);
}

void SettingsDialogController::handleCharHook(wxKeyEvent& event) {
    // Escape ends the modal run with wxID_CANCEL, which the constructor does not save; the event
    // is still passed on.
    if (event.GetKeyCode() == kEscapeKey) {
        if (dialog.IsModal())
            dialog.EndModal(wxID_CANCEL);
        event.Skip();
        return;
    }
    // A Ctrl+A that selected a field's text is consumed; any other key goes on to the control.
    if (!selectAllOfFocusedField(event))
        event.Skip();
}

void SettingsDialogController::saveSettings() {
    // Every control is read before anything is posted or written.
    const wxString idText = text(dialog, kClientIdField);
    const bool minimizedBox = checked(dialog, kStartMinimizedBox);
    const bool autoFindBox = checked(dialog, kAutoFindBox);
    const bool hideBox = checked(dialog, kHideUnauthorizedBox);
    const bool registerBox = checked(dialog, kAutoRegisterHubCertBox);
    const wxString keepAlivePeriodText = text(dialog, kKeepAlivePeriodField);
    const wxString keepAliveTimeoutText = text(dialog, kKeepAliveTimeoutField);
    const wxString lookupPeriodText = text(dialog, kLookupPeriodField);
    const wxString lookupWaitText = text(dialog, kLookupWaitField);

    // The auto-find switch stores the setting itself when it flips.
    if (autoFindBox != autoFind)
        postMessage(EVT_TOGGLE_AUTO_FIND);

    // The text fields compare as raw text, so " 30" against a stored 30 counts as a change and all
    // keys are rewritten with the same number.
    const bool changed = idText != clientId || minimizedBox != startMinimized ||
                         autoFindBox != autoFind || hideBox != hideUnauthorized ||
                         registerBox != autoRegisterHubCert || lookupPeriodText != lookupPeriod ||
                         lookupWaitText != lookupWait || keepAlivePeriodText != keepAlivePeriod ||
                         keepAliveTimeoutText != keepAliveTimeout;
    if (!changed)
        return;

    // When anything changed, every edited key is written, not only the changed ones.
    application->configWriteString(kClientIdKey, idText);
    application->configWriteBool(kAutoMinimizeKey, minimizedBox);
    application->configWriteBool(kHideUnauthorizedKey, hideBox);
    application->configWriteBool(kAutoRegisterHubCertKey, registerBox);
    // period parses the text checkEntries already accepted, so the trimmed number is stored.
    application->configWriteInt(kKeepAlivePeriodKey, period(dialog, kKeepAlivePeriodField), true);
    application->configWriteInt(kKeepAliveTimeoutKey, period(dialog, kKeepAliveTimeoutField), true);
    application->configWriteInt(kLookupPeriodKey, period(dialog, kLookupPeriodField), true);
    application->configWriteInt(kLookupWaitKey, period(dialog, kLookupWaitField), true);

    // The connections and the window react only to a new client id, not to the other settings.
    if (idText != clientId) {
        // The hub connections close every connection, then the window refreshes.
        postMessage(EVT_CLIENT_ID_CHANGED, EmptyPayload());
        postMessage(EVT_REFRESH, EmptyPayload());
    }
}

void SettingsDialogController::handleRestoreDefaultsButtonPressed(wxCommandEvent&) {
    restoreDialog.Centre(wxBOTH);
    // A minimized confirmation is restored first, so the modal run is visible.
    if (restoreDialog.IsIconized())
        restoreDialog.Iconize(false);
    // Only the stock OK goes on; Cancel, Return (Cancel being the default) and closing keep
    // everything.
    if (restoreDialog.ShowModal() != kRestoreButton.id())
        return;
    restoreDefaults(kKeepUsersBox.in(restoreDialog)->GetValue());
}

void SettingsDialogController::restoreDefaults(bool keepClientId) {
    // Read before configReset, which would drop the id to keep.
    const wxString storedClientId = application->configReadString(kClientIdKey, wxString());
    // On when either the box shows it or the stored setting has it, so the finder is stopped in
    // both cases.
    const bool autoFindWasOn =
        checked(dialog, kAutoFindBox) ||
        application->configReadBool(kAutoFindKey, application->autoFindAtStart);

    application->configReset();

    if (keepClientId) {
        application->configWriteString(kClientIdKey, storedClientId);
    } else {
        // Dropping the id also removes the client certificate file.
        application->certRemove(kClientCertFileName);
        textField(dialog, kClientIdField)->ChangeValue(wxString());
        postMessage(EVT_CLIENT_ID_CHANGED, EmptyPayload());
    }

    // certList gives the names one per line; wxTOKEN_STRTOK skips empty tokens, so a trailing
    // newline adds no empty path.
    wxStringTokenizer names(application->certList(kHubCertFolder), "\n", wxTOKEN_STRTOK);
    while (names.HasMoreTokens()) {
        const wxString path = wxString(kHubCertFolder) + "/" + names.GetNextToken();
        // A file that cannot be removed is logged and the loop goes on with the next.
        if (!application->certRemove(path))
            wxLogMessage("Can't delete cert file: %s", path);
    }

    // Off rather than flipped: the flip would be read against the emptied
    // configuration and switch finding on. This also leaves the finder
    // stopped when it ran without the box showing it.
    if (autoFindWasOn)
        postMessage(EVT_AUTO_FIND_OFF);

    // The defaults are now both what the controls show and what the
    // configuration reads, so they are the reference of a later Save.
    clientId = keepClientId ? storedClientId : wxString();
    // These match the fallbacks readSettings uses, with auto-find off as the message above leaves
    // it.
    startMinimized = false;
    autoFind = false;
    hideUnauthorized = false;
    autoRegisterHubCert = kDefaultAutoRegisterHubCert;
    lookupPeriod = wxString::Format("%ld", kDefaultLookupPeriod);
    lookupWait = wxString::Format("%ld", kDefaultLookupWait);
    keepAlivePeriod = wxString::Format("%d", kDefaultKeepAlivePeriod);
    keepAliveTimeout = wxString::Format("%d", kDefaultKeepAliveTimeout);
    // The client id field is left as it is here; without keepClientId it was already cleared
    // above.
    showSettings();
}
