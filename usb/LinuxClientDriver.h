#pragma once
// The client driver of Linux: attaches the devices that hubs bind for this
// client to the kernel's virtual host controller vhci_hcd and carries their
// traffic.
//
// Each attached device gets a socket pair: one end goes to vhci_hcd through
// its attach file, the other is ours, read by the device's receive thread
// (USB/IP commands become hub requests) and written by the device's writer.
// No other process can reach either end. One transmit thread works off the
// driver's queue: bind and unbind acknowledgements attach and detach,
// connection ends detach every device of the connection, and hub replies
// become the answers to the kernel's commands.
//
// Threads: the transmit thread (start to stop), and per attached device its
// receive thread and its stream's writer (attach to detach). Stopping
// detaches every device and joins every thread with a bound. A transfer's
// reply that finds the transmit queue empty and idle is answered on the
// thread that brought it, which saves a thread switch on every transfer;
// attaching and detaching stay on the transmit thread.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/JoinableThread.h"
#include "core/Result.h"
#include "usb/AttachedDevice.h"
#include "usb/ClientDriverCore.h"
#include "usb/DriverEnvironment.h"
#include "usb/KernelVersion.h"
#include "usb/UsbipRequestTranslator.h"

class LinuxClientDriver : public ClientDriverCore {
public:
    explicit LinuxClientDriver(DriverEnvironment environment);
    ~LinuxClientDriver() override;

    // Reads the kernel's version and starts the transmit thread; false (and
    // nothing running) when either fails.
    bool start() override;
    void stop() override;
    void setDebugLevel(const SetDebugLevelPayload& payload) override;
    unsigned getAttachedDeviceCount() override;
    void driverTxPut(ProtocolMsgPtr msg, uint16_t connectionId) override;

private:
    void driverTxThreadRoutine();
    void handleHubMessage(ProtocolMsgPtr msg, uint16_t connectionId);
    void handleDeviceBindAckMsg(const ProtocolMsg* msg, uint16_t connectionId);
    void refuseSuperSpeedDevice(const ProtocolMsg* msg, uint16_t connectionId);
    // The port the device was attached to, or why it was not (logged).
    Result<int> bindDevice(const ProtocolMsg* msg, uint16_t connectionId, unsigned usbipSpeed);
    void handleDeviceUnbindAckMsg(const ProtocolMsg* msg, uint16_t connectionId);
    void handleConnectionEnded(uint16_t connectionId);
    void translateToUSBIP(ProtocolMsgPtr msg, uint16_t connectionId);

    std::shared_ptr<AttachedDevice> takeAttachedDevice(DeviceKey key);
    // Every device of the connection (every device when none is given), in
    // ascending key order, out of the map.
    std::vector<std::shared_ptr<AttachedDevice>> takeAttachedDevices(
        std::optional<uint16_t> connectionId);
    void detach(const std::shared_ptr<AttachedDevice>& device);
    // Shuts the device's stream and joins its threads.
    void endDeviceThreads(const std::shared_ptr<AttachedDevice>& device);

    DriverEnvironment env_;
    KernelVersion kernel_;
    UsbipRequestTranslator requests_;
    JoinableThread txThread_;
    bool stopped_ = false;

    std::mutex devicesMutex_;
    std::map<DeviceKey, std::shared_ptr<AttachedDevice>> attachedDeviceMap_;

    // The transmit thread's own: connections that ended (their later
    // acknowledgements are refused), and devices whose threads did not end
    // within the bound (kept until the driver goes).
    std::set<uint16_t> endedConnections_;
    std::vector<std::shared_ptr<AttachedDevice>> lingeringDevices_;
};
