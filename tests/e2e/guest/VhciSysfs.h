#pragma once
// The sysfs face of vhci_hcd as the kernel documents it: the first
// controller's folder holds "attach" and "detach" for the ports of every
// controller, and one status file per controller ("status", "status.1", ...),
// a heading and then one line per port:
//   hub port sta spd dev      sockfd local_busid
//   hs  0000 004 000 00000000 000000 0-0
// "hs" ports take low, full and high speed devices, "ss" ports SuperSpeed
// ones; status 4 is a free port, 6 one in use.

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

class VhciSysfs {
public:
    static constexpr int kPortFree = 4;
    static constexpr int kPortInUse = 6;
    static constexpr unsigned kUsbipSpeedSuper = 5;

    struct Port {
        bool superSpeed = false;
        int port = -1;
        int status = -1;
    };

    explicit VhciSysfs(std::string controllerFolder = "/sys/devices/platform/vhci_hcd.0");

    bool present() const;
    // Every port line of every status file, in file order.
    std::vector<Port> ports() const;
    // The first free port that takes a device of this USB/IP speed, or -1.
    int findFreePort(unsigned usbipSpeed) const;
    // The status column of one port, or -1 when no status file lists it.
    int portStatus(int port) const;

    // Hands the socket to the kernel: writes "<port> <fd> <devid> <speed>".
    bool attach(int port, int socketFd, uint32_t devid, unsigned usbipSpeed,
                std::string& error) const;
    bool detach(int port, std::string& error) const;

    // Parses one status file's text (exposed for host tests).
    static std::vector<Port> parseStatus(const std::string& text);

private:
    bool writeFile(const std::string& name, const std::string& text, std::string& error) const;

    std::string folder_;
};

}  // namespace e2e
