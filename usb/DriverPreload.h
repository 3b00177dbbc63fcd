#pragma once
// The kernel's vhci_hcd driver, which the USB device bridge attaches devices
// through: the check that it is there and its loading by the system's module
// loader when it is not. Start-up runs this before anything connects; when
// the driver stays absent the client does not start.
//
// The driver is looked for below the sysfs root of the platform record
// ("/sys", moved by tests), and loaded with "modprobe vhci-hcd" run without
// a shell. Module files are never inserted from the working folder or any
// other folder a user may write to: that would let whoever controls such a
// folder put code into the kernel of a client started as root.

#include <wx/string.h>

#include <functional>
#include <string>

class LocalApplication;

class DriverPreload {
public:
    // Runs the module loader; returns its exit status.
    using ModuleLoader = std::function<int()>;

    DriverPreload(std::string sysfsRoot, ModuleLoader loader);

    // True when an entry "vhci_hcd*" that is not a folder exists below
    // <sysfsRoot>/bus/platform/drivers, searching real subfolders (symbolic
    // links are not followed): the link the driver's folder holds for each
    // vhci_hcd device bound to it.
    bool driverPresent() const;

    // Present at once, or after the module loader ran.
    bool preload() const;

    // The operations start-up calls, on the platform's sysfs root and the
    // system's module loader.
    static bool shouldPreloadDriver();
    static bool preloadDriver(LocalApplication* application);
    static wxString getPreloadErrorText();
    // "/sbin/modprobe vhci-hcd": its exit status, or 22 when it cannot start.
    static int runModprobe();

private:
    std::string sysfsRoot_;
    ModuleLoader loader_;
};
