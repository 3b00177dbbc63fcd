#include "app/ServiceGUIApplication.h"

#include <wx/log.h>
#include <wx/msgdlg.h>

#include <cstdlib>

#include "app/ProcessComponents.h"
#include "core/ProcessExitCode.h"
#include "core/Product.h"

ServiceGUIApplication::ServiceGUIApplication() : ServiceApplication(shellHooks(this)) {
    Bind(wxEVT_QUERY_END_SESSION, &ServiceGUIApplication::handleQueryEndSession);
}

ServiceApplication::Hooks ServiceGUIApplication::shellHooks(ServiceGUIApplication* self) {
    Hooks hooks;
    hooks.makeWindowController = processComponents().makeWindowController;
    hooks.showMessage = [](const wxString& text, long style) {
        wxMessageBox(text, PROGRAM_TITLE, style);
    };
    // Everything is stopped by now; the toolkit's own shut-down follows.
    hooks.endApplication = [self] { self->ExitMainLoop(); };
    return hooks;
}

bool ServiceGUIApplication::OnInit() {
    noteToolkitStarted();
    // The front end keeps no log of its own (the service's is shown by the
    // window): its records go to standard error, never into message boxes.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (init())
        return true;
    // Refused (the user was told why) or handed to a window instance.
    setProcessExitCode(EXIT_CODE_FAILED);
    return false;
}

// However the main loop ended, the window and the poll end while the
// toolkit still runs.
int ServiceGUIApplication::OnExit() {
    stop();
    return wxApp::OnExit();
}

// The end of the desktop session ends the front end at once; the service
// runs on.
void ServiceGUIApplication::handleQueryEndSession(wxCloseEvent&) {
    std::exit(0);
}
