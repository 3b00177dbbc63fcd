#include "gui/AboutController.h"

#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "core/Product.h"

namespace {
const wxSize kDialogSize(450, 450);

void setLabel(wxDialog& dialog, const char* name, const wxString& text) {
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
    setLabel(dialog, "applicationLabel", wxString::FromUTF8("Varnexa\xC2\xAE Manager"));
    setLabel(dialog, "descriptionLabel", wxString::Format("Manager Version %s", CLIENT_VERSION));
    setLabel(dialog, "descriptionLabel1", wxString());
    setLabel(dialog, "descriptionLabel2", wxString());
    dialog.Layout();
    dialog.SetSize(kDialogSize);
    dialog.Centre(wxBOTH);
    dialog.ShowModal();
}

AboutController::~AboutController() = default;
