#include "gui/SelectAllKey.h"

#include <wx/event.h>
#include <wx/textctrl.h>

bool selectAllOfFocusedField(const wxKeyEvent& event) {
    if (event.GetKeyCode() != 'A' || !event.ControlDown() || event.AltDown())
        return false;
    // The key hook's event names the window that has the focus.
    auto* field = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
    if (!field)
        return false;
    field->SelectAll();
    return true;
}
