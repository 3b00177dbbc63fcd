/*
 * Builds the console components as factory callbacks for LocalApplication: IPC client and server,
 * connection manager, Linux client driver and the driver preload hooks. A function-local static
 * ConnectionManagerLinks joins the manager and the driver. The manager factory registers each new
 * manager there, and every driver made here reaches hub connections through it.
 */
#include "app/ConsoleComponents.h"

#include "app/ConnectionManagerLinks.h"
#include "control/IPCClient.h"
#include "control/PosixIPCServer.h"
#include "core/LocalApplication.h"
#include "hub/ConnectionManager.h"
#include "usb/DriverPreload.h"
#include "usb/LinuxClientDriver.h"

namespace {

// The hub connections as the client driver reaches them: the process's
// connection manager once it is made.
ConnectionManagerLinks& driverLinks() {
    static ConnectionManagerLinks links;
    return links;
}

// The bool argument is ignored.
std::unique_ptr<ClientDriver> makeClientDriver(Application* application, bool) {
    DriverEnvironment environment = DriverEnvironment::forThisMachine(&driverLinks());
    // Only a LocalApplication gets device-attached notices; for any other application the callback
    // stays empty.
    if (auto* local = dynamic_cast<LocalApplication*>(application)) {
        environment.deviceAttached = [local](uint32_t address, uint16_t connectionId) {
            local->deviceAttached(address, connectionId);
        };
    }
    return std::make_unique<LinuxClientDriver>(std::move(environment));
}

}  // namespace

AppComponents consoleComponents() {
    AppComponents components;
    components.sendRequest = [](const wxString& request) { return sendIPCRequest(request); };
    components.makeIpcServer = [](Application* application,
                                  bool daemon) -> std::unique_ptr<ControlServer> {
        return std::make_unique<PosixIPCServer>(application, daemon);
    };
    components.makeConnectionManager =
        [](Application* application,
           std::atomic<ClientDriver*>* clientDriverRef) -> std::unique_ptr<HubConnections> {
        auto manager = std::make_unique<ConnectionManager>(application, clientDriverRef,
                                                           ConnectionManager::standardParts());
        // Until this runs, driver lookups find no manager and fail.
        driverLinks().setManager(manager.get());
        return manager;
    };
    components.makeClientDriver = &makeClientDriver;
    components.shouldPreloadDriver = &DriverPreload::shouldPreloadDriver;
    components.preloadDriver = &DriverPreload::preloadDriver;
    components.getPreloadErrorText = &DriverPreload::getPreloadErrorText;
    return components;
}
