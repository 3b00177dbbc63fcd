#pragma once
// The window variant: the toolkit's GUI application and its main loop. The
// end of the desktop session ends the process at once, with 0.

#include <wx/app.h>

#include "app/ApplicationShell.h"

class GUIApplication : public ApplicationShell<wxApp> {
public:
    GUIApplication();

    // A start that fails before the window exists, told in a message box.
    static void showStartFailure(const wxString& text);

private:
    static void handleQueryEndSession(wxCloseEvent& event);
};
