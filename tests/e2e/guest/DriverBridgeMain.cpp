// Runs inside the test guest, as root, on a kernel with vhci_hcd loaded: the
// product's client driver, with the simulated hub's USB devices answering in
// place of a hub connection, attaches devices to the real vhci_hcd. The
// kernel enumerates them, a local program moves data through usbfs, and the
// devices go again on release, when their connection ends and when the
// driver stops.

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/Bus.h"
#include "core/records/ConnectionEvent.h"
#include "tests/e2e/guest/GuestChecks.h"
#include "tests/e2e/guest/UsbfsDevice.h"
#include "tests/e2e/guest/UsbfsLoopback.h"
#include "tests/e2e/guest/VhciSysfs.h"
#include "tests/support/simhub/SimUsbHubDevice.h"
#include "usb/LinuxClientDriver.h"

using namespace std::chrono_literals;
using e2e::GuestChecks;
using e2e::UsbfsDevice;
using e2e::VhciSysfs;
using testing_support::SimUsbDeviceConfig;
using testing_support::UsbSpeed;

namespace {

// Each kernel-side wait (enumeration, release, opening the device node) gets this long before its
// check fails.
constexpr auto kKernelDeadline = 45s;

class GuestApp : public wxAppConsole {
public:
    // Returning true is what lets CallOnInit in main go on to the checks.
    bool OnInit() override { return true; }
};

// Runs the bus: the driver's handlers and what it posts.
void pump() {
    // The event loop is activated but never run, so driver handlers and posted events are handled
    // only here; every wait calls this on each poll. With no app instance it does nothing.
    if (wxTheApp)
        wxTheApp->ProcessPendingEvents();
}

// The hub connections 1 and 2, each answered at once by simulated devices.
class SimulatedHubLinks : public HubLinks {
public:
    // Replaces any device already added at this address.
    void add(uint32_t address, const SimUsbDeviceConfig& config) {
        devices_[address] = std::make_unique<simhub::SimUsbHubDevice>(config);
    }
    // Throws std::out_of_range for an address that was never added.
    simhub::SimUsbHubDevice& device(uint32_t address) { return *devices_.at(address); }
    // Must be set before the driver starts, because queueMsg dereferences driver_ to hand back
    // replies.
    void setDriver(ClientDriver* driver) { driver_ = driver; }

    // Only connections 1 and 2 report a hub version; any other id gets nullopt.
    std::optional<HubVersion> hubVersion(uint16_t connectionId) override {
        if (connectionId != 1 && connectionId != 2)
            return std::nullopt;
        return HubVersion{4, 2};
    }
    // Requests are routed by the address inside the message, not by connection id: address 3 is
    // answered on connection 2 as readily as on 1. An unknown address returns false and sends no
    // reply.
    bool queueMsg(uint16_t connectionId, ProtocolMsgPtr request) override {
        const auto it = devices_.find(msgAddress(request.get()));
        if (it == devices_.end())
            return false;
        // Every reply goes back into the driver before this returns, as if the hub had answered at
        // once, on the connection the request came from.
        for (ProtocolMsgPtr& reply : it->second->answer(request.get()))
            driver_->driverTxPut(std::move(reply), connectionId);
        return true;
    }

private:
    std::map<uint32_t, std::unique_ptr<simhub::SimUsbHubDevice>> devices_;
    ClientDriver* driver_ = nullptr;
};

// The bind ack sent to the driver as if from the hub; the device writes its own description into
// it, so the driver learns the device from its simulated descriptors.
ProtocolMsgPtr bindAckFor(uint32_t address, const simhub::SimUsbHubDevice& device) {
    ProtocolMsgPtr ack = newProtocolMsg(MSG_DEVICE_BIND_ACK, 65878);
    setMsgAddress(ack.get(), address);
    setMsgU32(ack.get(), 33, 1);
    device.describeIn(ack.get());
    return ack;
}

// The matching release, addressed to the device alone.
ProtocolMsgPtr unbindAckFor(uint32_t address) {
    ProtocolMsgPtr ack = newProtocolMsg(MSG_DEVICE_UNBIND_ACK, 4);
    setMsgAddress(ack.get(), address);
    return ack;
}

// Counts every vhci port in use, not one device's port, so the tests keep at most one device
// attached at a time.
int portsInUse(const VhciSysfs& vhci) {
    int n = 0;
    for (const VhciSysfs::Port& port : vhci.ports())
        n += port.status == VhciSysfs::kPortInUse ? 1 : 0;
    return n;
}

// Shares the test's objects by reference; all of them must outlive it, which run guarantees by
// keeping them on its stack.
struct Bridge {
    GuestChecks& checks;
    const VhciSysfs& vhci;
    SimulatedHubLinks& links;
    LinuxClientDriver& driver;

    // A match by ids alone is not enough: the serial attribute must also read non-empty before the
    // device counts as enumerated. Fills *where on a match.
    bool present(const SimUsbDeviceConfig& config, UsbfsDevice::Location* where) {
        return UsbfsDevice::find(config.vendorId, config.productId, *where) &&
               !UsbfsDevice::attribute(where->sysfsFolder, "serial").empty();
    }

    // Binds the device and waits for the kernel to enumerate it.
    bool attach(const std::string& tag, uint32_t address, uint16_t connectionId,
                UsbfsDevice::Location* where) {
        simhub::SimUsbHubDevice& device = links.device(address);
        // The bind ack goes in on the given connection, and the wait below pumps so the driver can
        // act on it while the kernel enumerates.
        driver.driverTxPut(bindAckFor(address, device), connectionId);
        const SimUsbDeviceConfig& config = device.device().config();
        return checks.check(GuestChecks::waitFor(
                                [&] {
                                    pump();
                                    return present(config, where);
                                },
                                kKernelDeadline),
                            tag + "the kernel enumerates the device");
    }

    // Fails unless both the device is absent from sysfs and no vhci port is in use, within the
    // kernel deadline.
    void expectGone(const std::string& tag, uint32_t address, const std::string& why) {
        const SimUsbDeviceConfig& config = links.device(address).device().config();
        UsbfsDevice::Location where;
        checks.check(GuestChecks::waitFor(
                         [&] {
                             pump();
                             return !present(config, &where) && portsInUse(vhci) == 0;
                         },
                         kKernelDeadline),
                     tag + "the device is gone and its port free " + why);
    }

    // Always uses connection 1. Steps: attach, check speed and counts, move data through usbfs,
    // then release and wait for removal. If the attach fails, nothing further is checked and no
    // release is sent.
    void useDevice(const std::string& tag, uint32_t address, UsbSpeed speed) {
        UsbfsDevice::Location where;
        if (!attach(tag, address, 1, &where))
            return;
        const std::string mbps = UsbfsDevice::attribute(where.sysfsFolder, "speed");
        // sysfs gives the speed in Mbit/s: "480" for high speed, "12" for full speed.
        checks.check(mbps == (speed == UsbSpeed::High ? "480" : "12"), tag + "device speed", mbps);
        checks.check(portsInUse(vhci) == 1, tag + "its port reads in use");
        checks.check(driver.getAttachedDeviceCount() == 1, tag + "the driver counts it");
        UsbfsDevice usb;
        std::string error;
        // The open is polled rather than tried once, since the device node may not open the moment
        // sysfs shows the device.
        const bool opened =
            GuestChecks::waitFor([&] { return usb.open(where.devNode(), error); }, kKernelDeadline);
        if (checks.check(opened && usb.claimInterface(0, error), tag + "usbfs opens it", error)) {
            // Each size uses itself as the pattern seed, so no two sizes send the same bytes.
            for (const size_t n : e2e::loopbackSizes())
                e2e::bulkLoopback(checks, tag, usb, n, static_cast<unsigned>(n));
            // The 8-byte buffer is larger than the 4 bytes the interrupt IN endpoint is expected
            // to return.
            uint8_t report[8] = {};
            const int r = usb.bulk(testing_support::SimUsbDevice::kInterruptInEndpoint, report,
                                   sizeof report, e2e::kTransferTimeoutMs);
            checks.check(r == 4, tag + "interrupt IN", std::to_string(r));
            usb.releaseInterface(0, error);
            usb.close();
        }
        // The release is sent even when usbfs failed to open the device, so each device leaves
        // before the next test.
        driver.driverTxPut(unbindAckFor(address), 1);
        expectGone(tag, address, "after its release");
    }
};

SimUsbDeviceConfig deviceConfig(UsbSpeed speed, uint16_t productId, const char* serial) {
    SimUsbDeviceConfig config;
    config.speed = speed;
    config.productId = productId;
    config.serial = serial;
    return config;
}

// Order matters: devices 1 and 2 must be fully gone before the next attach, because expectGone and
// the "port in use" count assume a single device at a time.
void run(GuestChecks& checks) {
    const VhciSysfs vhci;
    if (!checks.check(vhci.present(), "vhci_hcd is loaded"))
        return;
    SimulatedHubLinks links;
    // Three devices with distinct product ids, so find() can tell them apart in sysfs.
    links.add(1, deviceConfig(UsbSpeed::High, 0x5e11, "DRV-HS-1"));
    links.add(2, deviceConfig(UsbSpeed::Full, 0x5e12, "DRV-FS-1"));
    links.add(3, deviceConfig(UsbSpeed::High, 0x5e13, "DRV-HS-3"));
    // links is handed to the driver's environment here, and setDriver completes the loop before
    // start.
    LinuxClientDriver driver(DriverEnvironment::forThisMachine(&links));
    links.setDriver(&driver);
    if (!checks.check(driver.start(), "the driver starts"))
        return;
    Bridge bridge{checks, vhci, links, driver};
    bridge.useDevice("[high speed] ", 1, UsbSpeed::High);
    bridge.useDevice("[full speed] ", 2, UsbSpeed::Full);

    // The hub connection ends with a device attached.
    UsbfsDevice::Location where;
    // Device 3 goes in on connection 2, so that ending connection 2 is what should remove it.
    if (bridge.attach("[connection end] ", 3, 2, &where)) {
        ConnectionEvent ended;
        ended.connectionId = 2;
        ended.state = 5;
        // The change is only posted; it takes effect when expectGone pumps the app's pending
        // events.
        postMessage(EVT_CONNECTION_CHANGED, ended);
        bridge.expectGone("[connection end] ", 3, "when its connection ends");
    }

    // Stopping with a device attached.
    if (bridge.attach("[stop] ", 1, 1, &where)) {
        // Device 1 is attached again, having been released earlier, so that stop, not an unbind
        // ack, is what must remove it.
        driver.stop();
        bridge.expectGone("[stop] ", 1, "when the driver stops");
        checks.check(driver.getAttachedDeviceCount() == 0, "[stop] the driver counts none");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The instance must be set before wxEntryStart so that the library initializes this app.
    wxApp::SetInstance(new GuestApp);
    int wxArgc = 1;
    // Only the program name reaches the library, so no test argument can be taken as a library
    // option.
    char* wxArgv[] = {argv[0], nullptr};
    // Exit status 2 sets a library start failure apart from failed checks, which give 1.
    if (!wxEntryStart(wxArgc, wxArgv))
        return 2;
    wxTheApp->CallOnInit();
    GuestChecks checks;
    {
        // The scope ends the loop's activation and deletes the loop before finish, OnExit and
        // cleanup run.
        std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
        wxEventLoopActivator activate(loop.get());
        run(checks);
    }
    const int status = checks.finish();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
