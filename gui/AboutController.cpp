#include "gui/AboutController.h"

#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "core/Product.h"

namespace {
const wxSize kAboutDialogSize(450, 450);

void setAboutLabel(wxDialog& dialog, const char* name, const wxString& text) {
    if (auto* label = dynamic_cast<wxStaticText*>(dialog.FindWindow(XRCID(name))))
        label->SetLabel(text);
}
}  // namespace

AboutController::AboutController(wxWindow* parent) {
    if (!wxXmlResource::Get()->LoadDialog(&dialog, parent, "aboutDialog")) {
        wxLogError("The About dialog cannot be loaded");
        return;
    }
    // Fixed texts: the same in every language.
    setAboutLabel(dialog, "applicationLabel", wxString::FromUTF8("Varnexa\xC2\xAE Manager"));
    setAboutLabel(dialog, "descriptionLabel",
                  wxString::Format("Manager Version %s", CLIENT_VERSION));
    setAboutLabel(dialog, "descriptionLabel1", wxString());
    setAboutLabel(dialog, "descriptionLabel2", wxString());
    dialog.Layout();
    dialog.SetSize(kAboutDialogSize);
    dialog.Centre(wxBOTH);
    dialog.ShowModal();
}

AboutController::~AboutController() = default;
