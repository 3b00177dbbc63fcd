#pragma once
// The kernel's virtual host controller vhci_hcd as its sysfs files show it:
// the status files that list the ports and whether each is free, and the
// attach and detach files through which a device's socket is handed to a
// port and taken back.
//
// From kernel 4.13 on, the first controller's folder (vhci_hcd.0) holds the
// files for every controller: "attach" and "detach" for all ports, and one
// status file per controller ("status", "status.1", ...), whose lines name
// the hub kind of each port ("hs" ports take low, full and high speed
// devices, "ss" ports SuperSpeed ones). Older kernels have one folder
// (vhci_hcd) and one kind of port. In both, status 4 marks a free port.
//
// The sysfs root is the platform's ("/sys", moved by tests). The operations
// are virtual so that tests can stand in for the kernel's end of a socket.

#include <cstdint>
#include <string>

#include "core/Result.h"

class VhciPorts {
public:
    // USB/IP speed numbers.
    static constexpr unsigned USBIP_SPEED_LOW = 1;
    static constexpr unsigned USBIP_SPEED_FULL = 2;
    static constexpr unsigned USBIP_SPEED_HIGH = 3;
    static constexpr unsigned USBIP_SPEED_SUPER = 5;

    explicit VhciPorts(std::string sysfsRoot);
    virtual ~VhciPorts() = default;

    // Chooses the layout; the driver sets it once it knows the kernel.
    void setNewLayout(bool newLayout) { newLayout_ = newLayout; }

    // The speed code of a bind acknowledgement (0 low, 1 full, 2 high, any
    // other value super) as USB/IP numbers it.
    static unsigned usbipSpeedOf(uint8_t hubSpeed);

    // The first free port that takes a device of this speed, lowest
    // controller first; or why there is none, for the log and the user: no
    // port free, a status file that cannot be read, or no controller at
    // all (the vhci_hcd driver is not loaded).
    virtual Result<int> usbip_vhci_get_free_port(unsigned usbipSpeed);
    // Hands the socket to the port: writes "<port> <fd> <devid> <speed>" to
    // the attach file. 0, or -1 (logged).
    virtual int usbip_vhci_attach_device(int port, int socketFd, uint32_t deviceId,
                                         unsigned usbipSpeed);
    // Writes the port to the detach file. 0, or -1 (logged).
    virtual int usbip_vhci_detach_device(int port);

    // The first free port for the speed in one status file's text, or -1.
    static int findFreePortInStatus(const std::string& text, unsigned usbipSpeed, bool newLayout);

private:
    std::string controllerFolder() const;

    std::string sysfsRoot_;
    bool newLayout_ = true;
};
