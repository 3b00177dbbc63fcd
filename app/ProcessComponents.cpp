#include "app/ProcessComponents.h"

#include "control/IPCClient.h"
#include "control/PosixIPCServer.h"
#include "gui/GUIController.h"
#include "hub/ConnectionManager.h"
#include "usb/DriverPreload.h"

AppComponents processComponents() {
    AppComponents components;
    components.sendRequest = [](const wxString& request, wxString& reply, wxString& error) {
        return sendIPCRequest(request, reply, error);
    };
    components.makeIpcServer = [](Application* application, bool daemon) -> ControlServer* {
        return new PosixIPCServer(application, daemon);
    };
    components.makeWindowController = [](const wxString& logTarget, Application* application,
                                         bool adminMode) -> Controller* {
        auto* controller = new GUIController(logTarget, application, adminMode);
        if (controller->hasFrame())
            return controller;
        delete controller;
        return nullptr;
    };
    components.makeConnectionManager =
        [](Application* application,
           std::atomic<ClientDriver*>* clientDriverRef) -> HubConnections* {
        return new ConnectionManager(application, clientDriverRef,
                                     ConnectionManager::standardParts());
    };
    // The client driver (LinuxClientDriver) is made here once it is built.
    components.shouldPreloadDriver = &DriverPreload::shouldPreloadDriver;
    components.preloadDriver = &DriverPreload::preloadDriver;
    components.getPreloadErrorText = &DriverPreload::getPreloadErrorText;
    return components;
}
