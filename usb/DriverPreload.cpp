/*
 * Checks for the vhci_hcd driver by searching the sysfs drivers tree. If it is absent, the module
 * loader runs once and the tree is searched again. Start-up's static calls build one on the
 * platform's sysfs root, with modprobe as the loader.
 */
#include "usb/DriverPreload.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <wx/log.h>

#include "core/PlatformInfo.h"
#include "usb/ProgramRunner.h"

namespace {

bool findDriverEntry(const std::string& folder) {
    // An unreadable or missing folder counts as not found.
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (!found) {
        const struct dirent* entry = readdir(dir);
        if (!entry)
            break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        // lstat reports a symbolic link as itself, so linked folders are not descended into, and a
        // link named vhci_hcd* counts as a match.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            found = findDriverEntry(path);
        } else {
            found = fnmatch("vhci_hcd*", name.c_str(), 0) == 0;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

DriverPreload::DriverPreload(std::string sysfsRoot, ModuleLoader loader)
    : sysfsRoot_(std::move(sysfsRoot)), loader_(std::move(loader)) {}

bool DriverPreload::driverPresent() const {
    return findDriverEntry(sysfsRoot_ + "/bus/platform/drivers");
}

bool DriverPreload::preload() const {
    if (driverPresent())
        return true;
    if (loader_) {
        // A nonzero status is only logged; the second search alone decides the result.
        const int status = loader_();
        if (status != 0)
            wxLogMessage("Loading the vhci-hcd kernel module ended with status %d", status);
    }
    return driverPresent();
}

bool DriverPreload::shouldPreloadDriver() {
    return true;
}

bool DriverPreload::preloadDriver(LocalApplication*) {
    return DriverPreload(platformInfo().sysfsRoot, &DriverPreload::runModprobe).preload();
}

wxString DriverPreload::getPreloadErrorText() {
    return "vhci_hcd driver not loaded, try: sudo modprobe vhci_hcd";
}

int DriverPreload::runModprobe() {
    return ProgramRunner::run({"/sbin/modprobe", "vhci-hcd"});
}
