// The acceptance test of the device bridge, run inside the test guest as
// root on a kernel with vhci_hcd loaded: the simulated hub serves a
// simulated USB device on loopback; the client runs as a daemon with the hub
// as its known hub; debug mode switches the kernel's usbfs trace on and off;
// the command-line controller uses the device, a local program moves data
// through usbfs, the device is released, used again, and its hub connection
// is cut.

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/e2e/guest/GuestChecks.h"
#include "tests/e2e/guest/GuestProcess.h"
#include "tests/e2e/guest/UsbfsDevice.h"
#include "tests/e2e/guest/UsbfsLoopback.h"
#include "tests/e2e/guest/VhciSysfs.h"

using namespace std::chrono_literals;
using e2e::GuestChecks;
using e2e::GuestProcess;
using e2e::UsbfsDevice;
using e2e::VhciSysfs;

namespace {

constexpr auto kDeadline = 45s;
const std::string kClient = "/bin/vnxmanager";
// The simulated hub's first USB device, as vnx-simhub --usb-devices makes it.
constexpr uint16_t kVendorId = 0x1209;
constexpr uint16_t kProductId = 0x5e21;
const std::string kDeviceAddress = "SimHub.1";
const std::string kUsbfsTrace = "/sys/module/usbcore/parameters/usbfs_snoop";

GuestProcess::Result control(const std::string& command) {
    return GuestProcess::run({kClient, "-t", command}, kDeadline);
}

int portsInUse(const VhciSysfs& vhci) {
    int n = 0;
    for (const VhciSysfs::Port& port : vhci.ports())
        n += port.status == VhciSysfs::kPortInUse ? 1 : 0;
    return n;
}

bool devicePresent(UsbfsDevice::Location* where) {
    return UsbfsDevice::find(kVendorId, kProductId, *where) &&
           !UsbfsDevice::attribute(where->sysfsFolder, "serial").empty();
}

void printLogTail() {
    std::ifstream log("/tmp/.Varnexa/vnx.log");
    std::string line;
    std::printf("# the client's log:\n");
    while (std::getline(log, line))
        std::printf("#   %s\n", line.c_str());
}

// The client's configuration: an id, and the hub as its one known hub; and
// its certificate, made on the build machine.
bool writeConfiguration(const std::string& hubPort) {
    ::mkdir("/tmp/.Varnexa", 0700);
    {
        std::ofstream config("/tmp/.Varnexa/vnx.ini");
        config << "[Settings]\nClientId=e2e-guest\nManualHubs=127.0.0.1:" << hubPort << "\n";
        if (!config)
            return false;
    }
    std::ifstream made("/etc/e2e/client.pem", std::ios::binary);
    std::ofstream certificate("/tmp/.Varnexa/vnx_client_cert.pem", std::ios::binary);
    certificate << made.rdbuf();
    return made && certificate && ::chmod("/tmp/.Varnexa/vnx_client_cert.pem", 0600) == 0;
}

std::string firstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Debug mode (EVT_TOGGLE_DEBUG_MODE; the daemon says yes to its question)
// has the client driver switch the kernel's usbfs trace.
void switchDebugMode(GuestChecks& checks) {
    const std::string toggle = "EVT,<EmptyPayload eventId=\"5\"/>";
    for (const char* state : {"Y", "N"}) {
        const auto toggled = control(toggle);
        checks.check(
            toggled.exitCode == 0 &&
                GuestChecks::waitFor([&] { return firstLine(kUsbfsTrace) == state; }, kDeadline),
            std::string("debug mode sets the kernel's usbfs trace to ") + state,
            toggled.output + firstLine(kUsbfsTrace));
    }
}

void useAndRelease(GuestChecks& checks, const VhciSysfs& vhci) {
    const auto used = control("CONNECT DEVICE," + kDeviceAddress);
    if (!checks.check(used.exitCode == 0, "CONNECT DEVICE answers OK", used.output))
        return;
    UsbfsDevice::Location where;
    if (!checks.check(GuestChecks::waitFor([&] { return devicePresent(&where); }, kDeadline),
                      "the kernel enumerates the hub's device"))
        return;
    checks.check(portsInUse(vhci) == 1, "its vhci_hcd port reads in use");
    UsbfsDevice usb;
    std::string error;
    const bool opened =
        GuestChecks::waitFor([&] { return usb.open(where.devNode(), error); }, kDeadline);
    if (checks.check(opened && usb.claimInterface(0, error), "usbfs opens it", error)) {
        for (const size_t n : e2e::loopbackSizes())
            e2e::bulkLoopback(checks, "", usb, n, static_cast<unsigned>(n));
        usb.releaseInterface(0, error);
        usb.close();
    }
    const auto released = control("DISCONNECT DEVICE," + kDeviceAddress);
    checks.check(released.exitCode == 0, "DISCONNECT DEVICE answers OK", released.output);
    checks.check(GuestChecks::waitFor(
                     [&] { return !devicePresent(&where) && portsInUse(vhci) == 0; }, kDeadline),
                 "after release the device is gone and its port free");
}

void cutTheHub(GuestChecks& checks, const VhciSysfs& vhci, GuestProcess& hub) {
    const auto used = control("CONNECT DEVICE," + kDeviceAddress);
    UsbfsDevice::Location where;
    if (!checks.check(used.exitCode == 0 &&
                          GuestChecks::waitFor([&] { return devicePresent(&where); }, kDeadline),
                      "the device is used again", used.output))
        return;
    hub.kill(SIGKILL);
    checks.check(GuestChecks::waitFor(
                     [&] { return !devicePresent(&where) && portsInUse(vhci) == 0; }, kDeadline),
                 "when its hub connection is cut the device is gone and its port free");
}

void run(GuestChecks& checks) {
    const VhciSysfs vhci;
    if (!checks.check(vhci.present(), "vhci_hcd is loaded"))
        return;
    GuestProcess hub({"/bin/vnx-simhub", "--listen", "127.0.0.1", "--name", "SimHub", "--devices",
                      "0", "--groups", "1", "--usb-devices", "1", "--cert", "/etc/e2e/hub-cert.pem",
                      "--key", "/etc/e2e/hub-key.pem"});
    if (!checks.check(hub.readUntil(" (tls)", kDeadline), "the simulated hub serves", hub.output()))
        return;
    const std::string& line = hub.output();
    const size_t colon = line.rfind(':', line.find(" (tls)"));
    const std::string port = line.substr(colon + 1, line.find(" (tls)") - colon - 1);
    if (!checks.check(writeConfiguration(port), "the client's configuration is written"))
        return;

    const auto daemon = GuestProcess::run({kClient, "-n"}, kDeadline);
    if (!checks.check(daemon.exitCode == 0, "the client starts as a daemon", daemon.output))
        return;
    const bool listed = GuestChecks::waitFor(
        [&] {
            return control("LIST").output.find("(" + kDeviceAddress + ")") != std::string::npos;
        },
        kDeadline);
    if (checks.check(listed, "the client lists the hub's device", control("LIST").output)) {
        switchDebugMode(checks);
        useAndRelease(checks, vhci);
        cutTheHub(checks, vhci, hub);
    }
    const auto stopped = control("STOP_SVC");
    checks.check(stopped.exitCode == 0, "the daemon takes STOP_SVC", stopped.output);
    checks.check(GuestChecks::waitFor([] { return control("VERSION").exitCode == 2; }, kDeadline),
                 "the daemon ends");
    if (checks.failed() > 0)
        printLogTail();
}

}  // namespace

int main() {
    GuestChecks checks;
    run(checks);
    return checks.finish();
}
