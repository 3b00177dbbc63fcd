#pragma once
// What the Linux client driver needs of the process and the machine, handed
// in so that tests can put real files, a fake kernel side and a recorder of
// hub messages in place of the machine's.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/KernelUsbTrace.h"
#include "core/Result.h"
#include "usb/HubLinks.h"
#include "usb/VhciPorts.h"

struct DriverEnvironment {
    // The hub connections; not owned, must outlive the driver.
    HubLinks* hubs = nullptr;
    // Told, from the transmit thread, when a device is attached.
    std::function<void(uint32_t address, uint16_t connectionId)> deviceAttached;
    // vhci_hcd's files.
    std::shared_ptr<VhciPorts> vhci;
    // The running kernel's release text, or why it cannot be read.
    std::function<Result<std::string>()> kernelRelease;
    // Where the usbfs trace switch is looked for, and where debug mode's
    // marker lines go.
    std::string sysfsRoot;
    KernelUsbTrace::SystemLog systemLog = &KernelUsbTrace::writeToSyslog;
    // How long stopping waits for each thread.
    std::chrono::milliseconds joinBound{std::chrono::seconds(10)};

    // This machine: the platform's sysfs root, uname, syslog.
    static DriverEnvironment forThisMachine(HubLinks* hubs);
};
