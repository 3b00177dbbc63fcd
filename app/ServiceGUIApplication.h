#pragma once
// The service front-end as a program ("vnxmanager --service-gui"): the
// toolkit's GUI application around ServiceApplication, which does the work.
// The shell adds what needs the window toolkit: the window's controller,
// message boxes and the end of the main loop. The command line is not
// parsed: the switch that chose this class is all it means.

#include <wx/app.h>

#include "control/ServiceApplication.h"

class ServiceGUIApplication : public wxApp, public ServiceApplication {
public:
    ServiceGUIApplication();

    bool OnInit() override;
    int OnExit() override;

private:
    static ServiceApplication::Hooks shellHooks(ServiceGUIApplication* self);
    static void handleQueryEndSession(wxCloseEvent& event);
};
