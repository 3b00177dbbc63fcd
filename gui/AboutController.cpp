/*
 * Loads the About dialog from the layout resource, sets its four labels to fixed texts and shows
 * it modally from the constructor. layoutLookup gives the same dialog name, labels, size and OK
 * button as data, for code that reads the layout.
 */
#include "gui/AboutController.h"

#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "core/Product.h"
#include "gui/CentreWhenShown.h"
#include "gui/LayoutLookups.h"

namespace {
const char* const kAboutDialogName = "aboutDialog";
const wxSize kAboutDialogSize(450, 450);

constexpr LayoutControl<wxStaticText> kApplicationLabel{"applicationLabel"};
constexpr LayoutControl<wxStaticText> kDescriptionLabel{"descriptionLabel"};
constexpr LayoutControl<wxStaticText> kDescriptionLabel1{"descriptionLabel1"};
constexpr LayoutControl<wxStaticText> kDescriptionLabel2{"descriptionLabel2"};

void setAboutLabel(wxDialog& dialog, const LayoutControl<wxStaticText>& control,
                   const wxString& text) {
    // A label missing from the layout is skipped, so the dialog still shows.
    if (auto* label = control.in(dialog))
        label->SetLabel(text);
}
}  // namespace

// The dialog ends through the layout's stock OK button, its default.
WindowLookup AboutController::layoutLookup() {
    return {kAboutDialogName,
            false,
            kAboutDialogSize,
            "wxID_OK",
            {lookupOf(kApplicationLabel), lookupOf(kDescriptionLabel), lookupOf(kDescriptionLabel1),
             lookupOf(kDescriptionLabel2)}};
}

AboutController::AboutController(wxWindow* parent) {
    // On a failed load the error is logged and nothing is shown; the constructor returns at once.
    if (!wxXmlResource::Get()->LoadDialog(&dialog, parent, kAboutDialogName)) {
        wxLogError("The About dialog cannot be loaded");
        return;
    }
    // Fixed texts: the same in every language.
    setAboutLabel(dialog, kApplicationLabel, wxString::FromUTF8("Varnexa\xC2\xAE Manager"));
    setAboutLabel(dialog, kDescriptionLabel,
                  wxString::Format("Manager Version %s", CLIENT_VERSION));
    setAboutLabel(dialog, kDescriptionLabel1, wxString());
    setAboutLabel(dialog, kDescriptionLabel2, wxString());
    // Layout runs after the labels change so their new lengths count; the fixed size set next then
    // overrides the size layout chose.
    dialog.Layout();
    dialog.SetSize(kAboutDialogSize);
    dialog.Centre(wxBOTH);
    centreWhenShown(&dialog);
    dialog.ShowModal();
}

AboutController::~AboutController() = default;
