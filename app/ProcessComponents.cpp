#include "app/ProcessComponents.h"

#include "control/IPCClient.h"
#include "control/PosixIPCServer.h"
#include "core/LocalApplication.h"
#include "gui/GUIController.h"
#include "usb/DriverPreload.h"
#include "usb/HubLinks.h"
#include "usb/LinuxClientDriver.h"

namespace {

// The hub connections as the client driver reaches them. Until the process
// has a connection manager there is no connection to reach.
class ProcessHubLinks : public HubLinks {
public:
    std::optional<HubVersion> hubVersion(uint16_t) override { return std::nullopt; }
    bool queueMsg(uint16_t, ProtocolMsg* msg) override {
        freeProtocolMsg(msg);
        return false;
    }
};

ClientDriver* makeClientDriver(Application* application, bool) {
    static ProcessHubLinks hubs;
    DriverEnvironment environment = DriverEnvironment::forThisMachine(&hubs);
    if (auto* local = dynamic_cast<LocalApplication*>(application)) {
        environment.deviceAttached = [local](uint32_t address, uint16_t connectionId) {
            local->deviceAttached(address, connectionId);
        };
    }
    return new LinuxClientDriver(std::move(environment));
}

}  // namespace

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
    components.makeClientDriver = &makeClientDriver;
    components.shouldPreloadDriver = &DriverPreload::shouldPreloadDriver;
    components.preloadDriver = &DriverPreload::preloadDriver;
    components.getPreloadErrorText = &DriverPreload::getPreloadErrorText;
    return components;
}
