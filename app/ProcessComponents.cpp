/*
 * Takes the console parts and adds the one that makes the window's controller.
 */
#include "app/ProcessComponents.h"

#include "app/ConsoleComponents.h"
#include "gui/GUIController.h"

AppComponents processComponents() {
    AppComponents components = consoleComponents();
    components.makeWindowController = [](const wxString& logTarget, Application* application,
                                         bool adminMode) -> std::unique_ptr<Controller> {
        auto controller = std::make_unique<GUIController>(logTarget, application, adminMode);
        // Without a frame the controller is dropped, and the maker returns null to its caller.
        if (!controller->hasFrame())
            return nullptr;
        return controller;
    };
    return components;
}
