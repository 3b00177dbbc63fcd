/*
 * Makes the toolkit's application object: the service front-end, or the window with the process's
 * parts.
 */
#include "app/WindowEntry.h"

#include "app/GUIApplication.h"
#include "app/ProcessComponents.h"
#include "app/ServiceGUIApplication.h"

extern "C" __attribute__((visibility("default"))) wxAppConsole* vnxCreateWindowApplication(
    bool serviceGui) {
    if (serviceGui)
        return new ServiceGUIApplication;
    auto* app = new GUIApplication;
    app->components = processComponents();
    // Set after the copy, so it overrides whatever processComponents() left there.
    app->components.showStartFailure = &GUIApplication::showStartFailure;
    return app;
}
