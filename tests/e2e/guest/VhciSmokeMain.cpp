// Runs inside the test guest, as root, on a kernel with vhci_hcd loaded: plays
// the client's part for a simulated device (socket pair, attach through
// sysfs, USB/IP served on our end), lets the kernel enumerate it, moves data
// through usbfs as a local program would, and detaches it again. Once at
// high speed and once at full speed.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/guest/GuestChecks.h"
#include "tests/e2e/guest/UsbfsDevice.h"
#include "tests/e2e/guest/UsbfsLoopback.h"
#include "tests/e2e/guest/UsbipDeviceServer.h"
#include "tests/e2e/guest/VhciSysfs.h"
#include "tests/support/simusb/SimUsbDevice.h"

using namespace std::chrono_literals;
using e2e::bulkLoopback;
using e2e::GuestChecks;
using e2e::kTransferTimeoutMs;
using e2e::UsbfsDevice;
using e2e::UsbipDeviceServer;
using e2e::VhciSysfs;
using testing_support::SimUsbDevice;
using testing_support::SimUsbDeviceConfig;
using testing_support::UsbSpeed;

namespace {

// Generous: enumeration under software emulation takes seconds, not minutes.
constexpr auto kKernelDeadline = 45s;

// Turns a USB string descriptor into text: byte 0 is its length and the UTF-16LE characters start
// at byte 2, of which only the low byte of each is kept. It stops at the shorter of the bytes
// received (n) and the declared length, and takes a character only if its high byte also arrived;
// with n = 10 and d[0] = 10 it reads bytes 2, 4, 6 and 8.
std::string asciiOfStringDescriptor(const uint8_t* d, int n) {
    std::string s;
    for (int i = 2; i + 1 < n && i < d[0]; i += 2)
        s.push_back(static_cast<char>(d[i]));
    return s;
}

void exerciseDevice(GuestChecks& checks, const std::string& tag, const SimUsbDevice& device,
                    UsbfsDevice& usb, const UsbipDeviceServer& server) {
    std::string error;
    if (!checks.check(usb.claimInterface(0, error), tag + "claim interface 0", error))
        return;

    for (const size_t n : e2e::loopbackSizes())
        bulkLoopback(checks, tag, usb, n, 7);

    // Nothing looped back: the device NAKs, the transfer times out, and the
    // kernel cancels it with CMD_UNLINK, which must be answered for usbfs to
    // return at all.
    const uint64_t unlinksBefore = server.unlinks();
    uint8_t buf[512];
    // A short 300 ms timeout, so the timeout and the kernel's unlink happen quickly.
    const int r = usb.bulk(SimUsbDevice::kBulkInEndpoint, buf, sizeof buf, 300);
    checks.check(r == -ETIMEDOUT, tag + "an unanswered bulk IN times out",
                 "returned " + std::to_string(r));
    // Both parts are needed: the unlink count shows a CMD_UNLINK arrived, and an empty pending
    // list shows the server dropped the transfer instead of retrying it after later commands.
    checks.check(server.unlinks() > unlinksBefore && server.pendingCount() == 0,
                 tag + "the timed-out transfer was unlinked",
                 "unlinks " + std::to_string(server.unlinks()) + ", pending " +
                     std::to_string(server.pendingCount()));
    // The cancelled transfer must not swallow the next loop-back.
    bulkLoopback(checks, tag, usb, 5, 99);

    uint8_t report[8] = {};
    const int a =
        usb.bulk(SimUsbDevice::kInterruptInEndpoint, report, sizeof report, kTransferTimeoutMs);
    // The first four bytes read as a little-endian count; report[3] is widened before the shift so
    // a top byte of 0x80 or more does not shift into an int's sign bit.
    const uint32_t first =
        report[0] | report[1] << 8 | report[2] << 16 | static_cast<uint32_t>(report[3]) << 24;
    const int b =
        usb.bulk(SimUsbDevice::kInterruptInEndpoint, report, sizeof report, kTransferTimeoutMs);
    const uint32_t second =
        report[0] | report[1] << 8 | report[2] << 16 | static_cast<uint32_t>(report[3]) << 24;
    // Two back-to-back reports must be four bytes each and count up by exactly one.
    checks.check(a == 4 && b == 4 && second == first + 1, tag + "interrupt IN counter reports",
                 "lengths " + std::to_string(a) + "/" + std::to_string(b) + ", counts " +
                     std::to_string(first) + "/" + std::to_string(second));

    // Preset to 0xff so a reply that writes nothing cannot pass the zero test.
    uint8_t status[2] = {0xff, 0xff};
    const int s = usb.control(0x80, 0 /* GET_STATUS */, 0, 0, status, 2, kTransferTimeoutMs);
    checks.check(s == 2 && status[0] == 0 && status[1] == 0, tag + "control GET_STATUS",
                 "returned " + std::to_string(s));
    // 255 bytes, the most a one-byte length field can declare.
    uint8_t text[255] = {};
    const int t = usb.control(0x80, 6 /* GET_DESCRIPTOR */, 0x0303, 0x0409, text, sizeof text,
                              kTransferTimeoutMs);
    // The reply needs more than the two header bytes, and the decoded text must equal the serial
    // the device was configured with.
    checks.check(t > 2 && asciiOfStringDescriptor(text, t) == device.config().serial,
                 tag + "control GET_DESCRIPTOR serial string", "returned " + std::to_string(t));

    checks.check(usb.releaseInterface(0, error), tag + "release interface 0", error);
}

void runDevice(GuestChecks& checks, const VhciSysfs& vhci, UsbSpeed speed, uint16_t productId,
               uint32_t devid) {
    SimUsbDeviceConfig config;
    config.speed = speed;
    config.productId = productId;
    // Each speed gets its own serial, so the sysfs and descriptor checks also show which device
    // answered.
    config.serial = speed == UsbSpeed::High ? "SIM-HS-1" : "SIM-FS-1";
    SimUsbDevice device(config);
    const std::string tag = speed == UsbSpeed::High ? "[high speed] " : "[full speed] ";
    std::printf("# %sdevice %04x:%04x\n", tag.c_str(), config.vendorId, config.productId);

    // The device's USB/IP speed decides between an "hs" and an "ss" port.
    const int port = vhci.findFreePort(device.usbipSpeed());
    if (!checks.check(port >= 0, tag + "a free port of the right speed"))
        return;

    int sv[2];
    if (!checks.check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0,
                      tag + "socket pair", strerror(errno))) {
        return;
    }
    // The server takes sv[0] and is already running before the kernel gets sv[1].
    UsbipDeviceServer server(device, sv[0]);
    server.start();
    std::string error;
    const bool attached = vhci.attach(port, sv[1], devid, device.usbipSpeed(), error);
    // The kernel holds its own reference to its end from now on.
    ::close(sv[1]);
    if (!checks.check(attached, tag + "attach to port " + std::to_string(port), error))
        return;

    UsbfsDevice::Location where;
    // Enumeration counts as done once the device shows up by vendor and product and has a
    // non-empty serial attribute, which the kernel fills from the device's string descriptors.
    const bool enumerated = GuestChecks::waitFor(
        [&] {
            return UsbfsDevice::find(config.vendorId, config.productId, where) &&
                   !UsbfsDevice::attribute(where.sysfsFolder, "serial").empty();
        },
        kKernelDeadline);
    if (checks.check(enumerated, tag + "the kernel enumerates the device",
                     "server: " + server.error())) {
        checks.check(
            UsbfsDevice::attribute(where.sysfsFolder, "manufacturer") == config.manufacturer &&
                UsbfsDevice::attribute(where.sysfsFolder, "product") == config.product &&
                UsbfsDevice::attribute(where.sysfsFolder, "serial") == config.serial,
            tag + "string descriptors reach sysfs");
        const std::string mbps = UsbfsDevice::attribute(where.sysfsFolder, "speed");
        // sysfs gives the speed in Mb/s: 480 for high speed, 12 for full speed.
        checks.check(mbps == (speed == UsbSpeed::High ? "480" : "12"), tag + "device speed", mbps);
        checks.check(
            GuestChecks::waitFor([&] { return vhci.portStatus(port) == VhciSysfs::kPortInUse; },
                                 kKernelDeadline),
            tag + "the port reads in use", "status " + std::to_string(vhci.portStatus(port)));

        UsbfsDevice usb;
        // The usbfs node may not exist yet when sysfs already lists the device, so it is waited
        // for before open.
        const bool nodeReady = GuestChecks::waitFor(
            [&] { return ::access(where.devNode().c_str(), F_OK) == 0; }, kKernelDeadline);
        if (checks.check(nodeReady && usb.open(where.devNode(), error), tag + "open usbfs node",
                         where.devNode() + " " + error)) {
            exerciseDevice(checks, tag, device, usb, server);
            usb.close();
        }
    }

    // Reached whether or not enumeration or usbfs succeeded, so once attach has worked the port is
    // detached.
    checks.check(vhci.detach(port, error), tag + "detach", error);
    // After detach the kernel closes its end of the socket; the server's read then ends and
    // ended() turns true.
    checks.check(GuestChecks::waitFor([&] { return server.ended(); }, kKernelDeadline),
                 tag + "the kernel closes its end of the socket");
    checks.check(server.error().empty(), tag + "the USB/IP conversation had no error",
                 server.error());
    checks.check(GuestChecks::waitFor([&] { return vhci.portStatus(port) == VhciSysfs::kPortFree; },
                                      kKernelDeadline),
                 tag + "the port is free again", "status " + std::to_string(vhci.portStatus(port)));
    checks.check(GuestChecks::waitFor(
                     [&] { return !UsbfsDevice::find(config.vendorId, config.productId, where); },
                     kKernelDeadline),
                 tag + "the device is gone");
    // Joins the server thread, which has normally ended by now.
    server.stop();
}

}  // namespace

int main() {
    GuestChecks checks;
    const VhciSysfs vhci;
    if (checks.check(vhci.present(), "vhci_hcd is loaded")) {
        // Each run uses its own product ID, so the checks of the second run cannot find the first
        // device.
        runDevice(checks, vhci, UsbSpeed::High, 0x5e01, 0x00010002);
        runDevice(checks, vhci, UsbSpeed::Full, 0x5e02, 0x00010003);
    }
    // The exit status comes from finish(), after both runs.
    return checks.finish();
}
