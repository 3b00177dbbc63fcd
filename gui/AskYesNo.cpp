#include "gui/AskYesNo.h"

#include "core/Product.h"
#include "core/TextCut.h"
#include "gui/LanguageFormat.h"
#include "gui/MessageBoxDialog.h"
#include "gui/MessageBoxText.h"

namespace {
// Only the buttons are the box's own: a caller's Cancel or OK would give
// the question a third answer.
constexpr long kButtonStyles = wxOK | wxCANCEL | wxYES_NO | wxHELP | wxCANCEL_DEFAULT;
}  // namespace

bool askYesNo(const wxString& text, long style, wxWindow* parent) {
    // A script's question is the hub's text: shown as a box's text is. The
    // box starts on No whatever the caller asked.
    MessageBoxDialog box(parent, cutText(messageBoxText(text)), PROGRAM_TITLE,
                         (style & ~kButtonStyles) | wxYES_NO | wxNO_DEFAULT);
    box.SetEscapeId(wxID_NO);
    box.SetYesNoLabels(buttonLabel("YES_BUTTON_LABEL"), buttonLabel("NO_BUTTON_LABEL"));
    return box.ShowModal() == wxID_YES;
}
