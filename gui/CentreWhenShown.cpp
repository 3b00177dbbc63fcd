#include "gui/CentreWhenShown.h"

#include <wx/toplevel.h>

void centreWhenShown(wxTopLevelWindow* window) {
    window->Bind(wxEVT_SHOW, [window](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown())
            return;
        // Once the toolkit has finished showing it; a window destroyed
        // meanwhile takes the call with it.
        window->CallAfter([window] {
            if (window->IsShown())
                window->CentreOnParent(wxBOTH);
        });
    });
}
