/*
 * Fills the environment from this machine: the platform's sysfs root, vhci_hcd's files below it,
 * and the running kernel's release.
 */
#include "usb/DriverEnvironment.h"

#include "core/PlatformInfo.h"
#include "usb/KernelVersion.h"

DriverEnvironment DriverEnvironment::forThisMachine(HubLinks* hubs) {
    DriverEnvironment environment;
    environment.hubs = hubs;
    environment.sysfsRoot = platformInfo().sysfsRoot;
    environment.vhci = std::make_shared<VhciPorts>(environment.sysfsRoot);
    environment.kernelRelease = &KernelVersion::runningRelease;
    return environment;
}
