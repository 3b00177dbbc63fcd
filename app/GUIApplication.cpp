/*
 * Ends the process with status 0 when the session-end query arrives, and shows start failures in
 * an error box titled with the program name.
 */
#include "app/GUIApplication.h"

#include <wx/msgdlg.h>

#include <cstdlib>

#include "core/Product.h"
#include "core/records/MessageBoxEvent.h"

GUIApplication::GUIApplication() {
    Bind(wxEVT_QUERY_END_SESSION, &GUIApplication::handleQueryEndSession);
}

void GUIApplication::handleQueryEndSession(wxCloseEvent&) {
    std::exit(0);
}

void GUIApplication::showStartFailure(const wxString& text) {
    wxMessageBox(text, PROGRAM_TITLE, kErrorBoxStyle);
}
