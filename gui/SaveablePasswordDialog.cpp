#include "gui/SaveablePasswordDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace {
// The layout's own size; grown when the controls need more on this desktop.
const wxSize kPasswordDialogSize(350, 110);
// The prompt is wrapped to lines no wider than this.
constexpr int kPromptWidth = 420;
}  // namespace

SaveablePasswordDialog::SaveablePasswordDialog(wxWindow* parent, const wxString& title,
                                               const wxString& detail) {
    if (!wxXmlResource::Get()->LoadDialog(&dialog, parent, "saveablePasswordDialog")) {
        wxLogError("The password dialog cannot be loaded");
        return;
    }
    auto* passwordText = XRCCTRL(dialog, "passwordTextCtrl", wxTextCtrl);
    auto* saveBox = XRCCTRL(dialog, "saveCheckBox", wxCheckBox);
    auto* okButton = XRCCTRL(dialog, "okButton", wxButton);
    auto* prompt = XRCCTRL(dialog, "promptText", wxStaticText);
    if (!passwordText || !saveBox || !okButton || !prompt) {
        wxLogError("The password dialog lacks its controls");
        return;
    }
    dialog.Bind(wxEVT_BUTTON, &SaveablePasswordDialog::handleOkClick, this, XRCID("okButton"));
    dialog.Bind(wxEVT_BUTTON, &SaveablePasswordDialog::handleCancelClick, this,
                XRCID("cancelButton"));
    // Return in the password field confirms, as the user expects.
    okButton->SetDefault();
    dialog.SetAffirmativeId(XRCID("okButton"));
    dialog.SetEscapeId(XRCID("cancelButton"));

    // The title alone would be cut to the dialog's width.
    prompt->SetLabelText(detail.empty() ? title : title + "\n" + detail);
    prompt->Wrap(kPromptWidth);
    dialog.GetSizer()->SetSizeHints(&dialog);
    wxSize size = kPasswordDialogSize;
    size.IncTo(dialog.GetBestSize());
    dialog.SetSize(size);
    dialog.Centre(wxBOTH);
    dialog.SetTitle(title);
    passwordText->SetFocus();

    if (dialog.ShowModal() == wxID_OK) {
        password = passwordText->GetValue();
        savePassword = saveBox->GetValue();
    } else {
        password.clear();
    }
    // The typed text stays in no control longer than needed.
    passwordText->Clear();

    dialog.Unbind(wxEVT_BUTTON, &SaveablePasswordDialog::handleOkClick, this, XRCID("okButton"));
    dialog.Unbind(wxEVT_BUTTON, &SaveablePasswordDialog::handleCancelClick, this,
                  XRCID("cancelButton"));
}

SaveablePasswordDialog::~SaveablePasswordDialog() = default;

void SaveablePasswordDialog::handleOkClick(wxCommandEvent&) {
    dialog.EndModal(wxID_OK);
}

void SaveablePasswordDialog::handleCancelClick(wxCommandEvent&) {
    dialog.EndModal(wxID_CANCEL);
}
