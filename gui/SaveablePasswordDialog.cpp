#include "gui/SaveablePasswordDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

#include "gui/CentreWhenShown.h"
#include "gui/LayoutLookups.h"

namespace {
const char* const kPasswordDialogName = "saveablePasswordDialog";
// The layout's own size; grown when the controls need more on this desktop.
const wxSize kPasswordDialogSize(350, 110);
// The prompt is wrapped to lines no wider than this.
constexpr int kPromptWidth = 420;

constexpr LayoutControl<wxTextCtrl> kPasswordField{"passwordTextCtrl", wxTE_PASSWORD};
constexpr LayoutControl<wxCheckBox> kSaveBox{"saveCheckBox"};
constexpr LayoutControl<wxButton> kPasswordOkButton{"okButton"};
constexpr LayoutControl<wxButton> kPasswordCancelButton{"cancelButton"};
constexpr LayoutControl<wxStaticText> kPromptText{"promptText"};
// Room the title bar takes besides the title: the window's icon and buttons
// and the margins between them, as desktops draw them.
constexpr int kTitleBarRoom = 160;

// The width at which the title bar shows `title` whole, in the bold type
// title bars use, but never wider than the screen's work area.
int titleBarWidth(const wxDialog& dialog, const wxString& title) {
    const wxFont bold = dialog.GetFont().Bold();
    int width = 0;
    int height = 0;
    dialog.GetTextExtent(title, &width, &height, nullptr, nullptr, &bold);
    const int display = wxDisplay::GetFromWindow(dialog.GetParent() ? dialog.GetParent() : &dialog);
    const int screen =
        wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea().GetWidth();
    return std::min(width + kTitleBarRoom, screen);
}
}  // namespace

WindowLookup SaveablePasswordDialog::layoutLookup() {
    return {kPasswordDialogName,
            false,
            kPasswordDialogSize,
            kPasswordOkButton.name,
            {lookupOf(kPasswordField), lookupOf(kSaveBox), lookupOf(kPasswordOkButton),
             lookupOf(kPasswordCancelButton), lookupOf(kPromptText)},
            true};
}

SaveablePasswordDialog::SaveablePasswordDialog(wxWindow* parent, const wxString& title,
                                               const wxString& detail,
                                               const std::function<void(wxDialog*)>& running) {
    if (!wxXmlResource::Get()->LoadDialog(&dialog, parent, kPasswordDialogName)) {
        wxLogError("The password dialog cannot be loaded");
        return;
    }
    auto* passwordText = kPasswordField.in(dialog);
    auto* saveBox = kSaveBox.in(dialog);
    auto* okButton = kPasswordOkButton.in(dialog);
    auto* prompt = kPromptText.in(dialog);
    if (!passwordText || !saveBox || !okButton || !prompt) {
        wxLogError("The password dialog lacks its controls");
        return;
    }
    dialog.Bind(wxEVT_BUTTON, &SaveablePasswordDialog::handleOkClick, this, kPasswordOkButton.id());
    dialog.Bind(wxEVT_BUTTON, &SaveablePasswordDialog::handleCancelClick, this,
                kPasswordCancelButton.id());
    // Return in the password field confirms, as the user expects.
    okButton->SetDefault();
    dialog.SetAffirmativeId(kPasswordOkButton.id());
    dialog.SetEscapeId(kPasswordCancelButton.id());

    // The title alone would be cut to the dialog's width.
    prompt->SetLabelText(detail.empty() ? title : title + "\n" + detail);
    prompt->Wrap(kPromptWidth);
    dialog.GetSizer()->SetSizeHints(&dialog);
    wxSize size = kPasswordDialogSize;
    size.IncTo(dialog.GetBestSize());
    size.IncTo(wxSize(titleBarWidth(dialog, title), 0));
    // The size is also the least: the toolkit learns the width of a window
    // manager's frame only once the first dialog of the kind is on screen,
    // and that first dialog then falls back to its least size; a later one
    // keeps the size it is given.
    dialog.SetMinSize(size);
    dialog.SetSize(size);
    dialog.Centre(wxBOTH);
    centreWhenShown(&dialog);
    dialog.SetTitle(title);
    passwordText->SetFocus();

    if (running)
        running(&dialog);
    const int answer = dialog.ShowModal();
    if (running)
        running(nullptr);
    if (answer == wxID_OK) {
        password = passwordText->GetValue();
        savePassword = saveBox->GetValue();
    } else {
        password.clear();
    }
    // The typed text stays in no control longer than needed.
    passwordText->Clear();

    dialog.Unbind(wxEVT_BUTTON, &SaveablePasswordDialog::handleOkClick, this,
                  kPasswordOkButton.id());
    dialog.Unbind(wxEVT_BUTTON, &SaveablePasswordDialog::handleCancelClick, this,
                  kPasswordCancelButton.id());
}

SaveablePasswordDialog::~SaveablePasswordDialog() = default;

void SaveablePasswordDialog::handleOkClick(wxCommandEvent&) {
    dialog.EndModal(wxID_OK);
}

void SaveablePasswordDialog::handleCancelClick(wxCommandEvent&) {
    dialog.EndModal(wxID_CANCEL);
}
