/*
 * Finds an enumerated USB device by scanning sysfs device folders for its vendor and product ids,
 * then reaches it through its usbfs node with synchronous ioctls. find gives the bus and device
 * numbers that devNode turns into the path to open. Then claimInterface comes before any transfer
 * on that interface, and releaseInterface and close come after. One descriptor is held at a time,
 * and it is closed on reopen and on destruction.
 */
#include "tests/e2e/guest/UsbfsDevice.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace e2e {

std::string UsbfsDevice::Location::devNode() const {
    char path[64];
    // Zero-padded to three digits as usbfs names them: bus 3, device 5 gives /dev/bus/usb/003/005.
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03d/%03d", busnum, devnum);
    return path;
}

std::string UsbfsDevice::attribute(const std::string& folder, const std::string& name) {
    std::ifstream in(folder + "/" + name);
    std::string line;
    // Only the first line is read, and getline drops its line end; a missing or empty file gives
    // "".
    if (!in || !std::getline(in, line))
        return {};
    return line;
}

bool UsbfsDevice::find(uint16_t vendorId, uint16_t productId, Location& out,
                       const std::string& root) {
    char vid[8];
    char pid[8];
    // Ids are written as four lowercase hex digits to match the sysfs text: 0x5E11 becomes "5e11".
    std::snprintf(vid, sizeof vid, "%04x", vendorId);
    std::snprintf(pid, sizeof pid, "%04x", productId);
    DIR* dir = ::opendir(root.c_str());
    if (!dir)
        return false;
    bool found = false;
    // The first match in readdir order wins; the order is the directory's own, so ids should be
    // unique among attached devices.
    while (const dirent* e = ::readdir(dir)) {
        // Interfaces ("3-1:1.0") have no ids of their own; devices and root hubs do.
        if (e->d_name[0] == '.' || std::strchr(e->d_name, ':'))
            continue;
        const std::string folder = root + "/" + e->d_name;
        if (attribute(folder, "idVendor") != vid || attribute(folder, "idProduct") != pid) {
            continue;
        }
        const std::string bus = attribute(folder, "busnum");
        const std::string dev = attribute(folder, "devnum");
        // A match without busnum or devnum is skipped rather than returned half-filled; out is
        // left untouched when nothing matches.
        if (bus.empty() || dev.empty())
            continue;
        out.sysfsFolder = folder;
        out.busnum = std::atoi(bus.c_str());
        out.devnum = std::atoi(dev.c_str());
        found = true;
        break;
    }
    ::closedir(dir);
    return found;
}

UsbfsDevice::~UsbfsDevice() {
    close();
}

bool UsbfsDevice::open(const std::string& devNode, std::string& error) {
    // Any descriptor already open is closed first, so one object holds at most one device.
    close();
    fd_ = ::open(devNode.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        error = "open " + devNode + ": " + strerror(errno);
        return false;
    }
    return true;
}

void UsbfsDevice::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool UsbfsDevice::claimInterface(unsigned interface, std::string& error) {
    return interfaceRequest(USBDEVFS_CLAIMINTERFACE, interface, "claim interface", error);
}

bool UsbfsDevice::releaseInterface(unsigned interface, std::string& error) {
    return interfaceRequest(USBDEVFS_RELEASEINTERFACE, interface, "release interface", error);
}

bool UsbfsDevice::interfaceRequest(unsigned long request, unsigned interface, const char* what,
                                   std::string& error) {
    unsigned int n = interface;
    // These usbfs requests take a pointer to the interface number, not the number itself.
    if (::ioctl(fd_, request, &n) != 0) {
        error = std::string(what) + ": " + strerror(errno);
        return false;
    }
    return true;
}

int UsbfsDevice::bulk(uint8_t endpoint, uint8_t* data, unsigned length, unsigned timeoutMs) {
    usbdevfs_bulktransfer t{};
    t.ep = endpoint;
    t.len = length;
    t.timeout = timeoutMs;
    t.data = data;
    const int r = ::ioctl(fd_, USBDEVFS_BULK, &t);
    // Failures come back as a negated errno, so callers can tell a timeout or a stall from a short
    // count.
    return r < 0 ? -errno : r;
}

int UsbfsDevice::control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                         uint8_t* data, uint16_t length, unsigned timeoutMs) {
    usbdevfs_ctrltransfer t{};
    t.bRequestType = requestType;
    t.bRequest = request;
    t.wValue = value;
    t.wIndex = index;
    t.wLength = length;
    t.timeout = timeoutMs;
    t.data = data;
    const int r = ::ioctl(fd_, USBDEVFS_CONTROL, &t);
    return r < 0 ? -errno : r;
}

}  // namespace e2e
