#pragma once
// A local program's view of an enumerated USB device: found in sysfs by its
// vendor and product ids, opened through usbfs (/dev/bus/usb/BBB/DDD), one
// interface claimed, transfers made with the synchronous usbfs calls.

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

class UsbfsDevice {
public:
    struct Location {
        std::string sysfsFolder;  // e.g. /sys/bus/usb/devices/3-1
        int busnum = 0;
        int devnum = 0;
        std::string devNode() const;
    };

    // The first device below root whose idVendor and idProduct match.
    static bool find(uint16_t vendorId, uint16_t productId, Location& out,
                     const std::string& root = "/sys/bus/usb/devices");
    // One attribute file of a sysfs folder without its line end; empty when absent.
    static std::string attribute(const std::string& folder, const std::string& name);

    UsbfsDevice() = default;
    ~UsbfsDevice();
    UsbfsDevice(const UsbfsDevice&) = delete;
    UsbfsDevice& operator=(const UsbfsDevice&) = delete;

    bool open(const std::string& devNode, std::string& error);
    void close();
    bool claimInterface(unsigned interface, std::string& error);
    bool releaseInterface(unsigned interface, std::string& error);

    // A bulk or interrupt transfer; the bytes moved, or a negated errno.
    int bulk(uint8_t endpoint, uint8_t* data, unsigned length, unsigned timeoutMs);
    // A control transfer on endpoint 0; the bytes moved, or a negated errno.
    int control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                uint16_t length, unsigned timeoutMs);

private:
    bool interfaceRequest(unsigned long request, unsigned interface, const char* what,
                          std::string& error);

    int fd_ = -1;
};

}  // namespace e2e
