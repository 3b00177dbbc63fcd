/*
 * Attaches the devices that hubs bind for this client to vhci_hcd and answers the kernel's USB/IP
 * commands from hub replies. Work arrives through driverTxPut: a transfer reply may be translated
 * on the calling thread when the queue is idle, and everything else goes to the queue that
 * driverTxThreadRoutine works off. A bind acknowledgement runs bindDevice, which makes a socket
 * pair, starts the device's stream and receive thread, enters the device in attachedDeviceMap_
 * under devicesMutex_, then hands the kernel its end. Unbind acknowledgements, connection ends and
 * stop take devices out of the map and detach them, and endDeviceThreads joins each device's
 * threads within env_.joinBound.
 */
#include "usb/LinuxClientDriver.h"

#include <sys/socket.h>
#include <unistd.h>
#include <wx/log.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/ControlCharacters.h"
#include "core/HubLineSource.h"
#include "core/LogHubLine.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/records/MessageBoxEvent.h"
#include "usb/UsbipReplyTranslator.h"

namespace {

// The hub of a connection as the lines it makes the driver log name it: the
// driver knows it only by its connection.
HubLineSource hubOf(uint16_t connectionId) {
    return HubLineSource{connectionId, wxString()};
}

// Byte offsets in a bind acknowledgement: the speed byte, then the descriptor block, then the
// device's name from just after the block to the message's end.
constexpr size_t BIND_ACK_SPEED = 37;
constexpr size_t BIND_ACK_DESCRIPTORS = 38;
constexpr size_t BIND_ACK_DEVICE_NAME = BIND_ACK_DESCRIPTORS + DescriptorBlock::SIZE;

// Posted as an event, not sent. Used whenever a bound device is refused or cannot be attached.
void askHubToRelease(uint32_t address, uint16_t connectionId) {
    QualifiedAddressPayload payload;
    payload.address = address;
    payload.connectionId = connectionId;
    postMessage(EVT_PERFORM_STOP_USING_DEVICE, payload);
}

// The device's name as the bind acknowledgement carries it, for the user.
wxString deviceNameOf(const ProtocolMsg* msg) {
    const uint64_t size = msgSize(msg);
    // A message that ends at or before the name's offset gives an empty name instead of an
    // underflowed size.
    const size_t nameSize =
        size > BIND_ACK_DEVICE_NAME ? static_cast<size_t>(size - BIND_ACK_DEVICE_NAME) : 0;
    return replaceControlCharacters(msgUtf8Field(msg, BIND_ACK_DEVICE_NAME, nameSize));
}

// A use the user (or a rule of theirs) asked for failed on this side: the
// hub bound the device, but it cannot be attached here. The reason is in
// the log already.
void tellAttachFailed(const ProtocolMsg* msg, const wxString& why) {
    wxString name = deviceNameOf(msg);
    // A blank or whitespace-only name becomes, for address 5, "Device 5". Otherwise the trimmed
    // name is shown.
    if (name.Trim(true).Trim(false).empty())
        name = wxString::Format("Device %u", msgAddress(msg));
    MessageBoxEvent box(wxString::Format("\"%s\" cannot be used on this computer.\n%s", name, why),
                        kErrorBoxStyle);
    box.inLog = true;
    postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, box);
}

}  // namespace

// Base classes are built before members, so the base reads environment.hubs before env_ moves the
// environment away.
LinuxClientDriver::LinuxClientDriver(DriverEnvironment environment)
    : ClientDriverCore(*environment.hubs),
      env_(std::move(environment)),
      requests_(dispatch(), addressTable()) {}

// When stop already ran, the second call returns at once because of stopped_.
LinuxClientDriver::~LinuxClientDriver() {
    unbindEvents();
    stop();
}

bool LinuxClientDriver::start() {
    const Result<std::string> release = env_.kernelRelease();
    if (!release) {
        wxLogError("%s", release.error());
        return false;
    }
    // "6.1.0-18-amd64" gives 6.1, so atLeast4_13 is true. "4.9.0" gives 4.9 and false.
    const auto version = KernelVersion::parse(release.value());
    if (!version) {
        wxLogError("Cannot read the kernel's version from its release \"%s\"", release.value());
        return false;
    }
    kernel_ = *version;
    // Set before the transmit thread exists, so every bind acknowledgement it works off sees the
    // right layout.
    env_.vhci->setNewLayout(kernel_.atLeast4_13());
    if (!txThread_.start("usb-driver-tx", [this] { driverTxThreadRoutine(); })) {
        wxLogError("Cannot start the client driver's transmit thread");
        return false;
    }
    return true;
}

void LinuxClientDriver::stop() {
    // Also covers a start that failed before the thread ran, since no joinable thread exists then.
    if (stopped_ || !txThread_.joinable())
        return;
    stopped_ = true;
    // The transmit thread detaches every device, then takes the end marker.
    txQueue().putNotice(DriverTxEntry::Kind::Stop, 0);
    // On timeout the thread is only logged, not waited for further.
    if (!txThread_.joinWithin(env_.joinBound))
        wxLogError("The client driver's transmit thread did not end within %ld ms",
                   static_cast<long>(env_.joinBound.count()));
}

void LinuxClientDriver::setDebugLevel(const SetDebugLevelPayload& payload) {
    KernelUsbTrace::set(payload.on, payload.timestamp, env_.sysfsRoot, env_.systemLog);
}

unsigned LinuxClientDriver::getAttachedDeviceCount() {
    std::lock_guard<std::mutex> lock(devicesMutex_);
    return static_cast<unsigned>(attachedDeviceMap_.size());
}

void LinuxClientDriver::driverTxPut(ProtocolMsgPtr msg, uint16_t connectionId) {
    // A null message and both acknowledgements always go through the queue, so attaching and
    // detaching keep their order on the transmit thread.
    const bool transferReply = msg && msgType(msg.get()) != MSG_DEVICE_BIND_ACK &&
                               msgType(msg.get()) != MSG_DEVICE_UNBIND_ACK;
    if (transferReply && txQueue().claimIdle()) {
        // Nothing is queued ahead of it, and the transmit thread waits
        // until the claim is released: the order is the queue's.
        translateToUSBIP(std::move(msg), connectionId);
        txQueue().releaseClaim();
        return;
    }
    ClientDriverCore::driverTxPut(std::move(msg), connectionId);
}

void LinuxClientDriver::driverTxThreadRoutine() {
    for (;;) {
        // Blocks until an entry comes. Only Stop leaves the loop.
        DriverTxEntry entry = txQueue().driverTxBlockingTake();
        switch (entry.kind) {
            case DriverTxEntry::Kind::Stop:
                // nullopt takes the devices of every connection.
                for (const auto& device : takeAttachedDevices(std::nullopt))
                    detach(device);
                return;
            case DriverTxEntry::Kind::ConnectionBegun:
                // A connection id that begins again accepts bind acknowledgements again.
                endedConnections_.erase(entry.connectionId);
                break;
            case DriverTxEntry::Kind::ConnectionEnded:
                handleConnectionEnded(entry.connectionId);
                break;
            case DriverTxEntry::Kind::HubMessage:
                handleHubMessage(std::move(entry.msg), entry.connectionId);
                break;
        }
    }
}

void LinuxClientDriver::handleHubMessage(ProtocolMsgPtr msg, uint16_t connectionId) {
    // Reached only from the queue. Acknowledgements are handled here and everything else becomes a
    // USB/IP answer.
    switch (msgType(msg.get())) {
        case MSG_DEVICE_BIND_ACK:
            handleDeviceBindAckMsg(msg.get(), connectionId);
            break;
        case MSG_DEVICE_UNBIND_ACK:
            handleDeviceUnbindAckMsg(msg.get(), connectionId);
            break;
        default:
            translateToUSBIP(std::move(msg), connectionId);
            break;
    }
}

void LinuxClientDriver::handleDeviceBindAckMsg(const ProtocolMsg* msg, uint16_t connectionId) {
    const uint32_t address = msgAddress(msg);
    // The id stays in endedConnections_ until a ConnectionBegun entry for it is worked off.
    if (endedConnections_.count(connectionId) != 0) {
        // The connection's end has been worked off: a device attached now
        // would stay attached to a connection that no longer exists.
        logHubLine(HubLineKind::Use, hubOf(connectionId), wxLOG_Warning,
                   wxString::Format("Device %u of connection %u was bound after the connection "
                                    "ended; not attached",
                                    address, static_cast<unsigned>(connectionId)));
        return;
    }
    const unsigned speed = VhciPorts::usbipSpeedOf(msgU8(msg, BIND_ACK_SPEED));
    // Older kernels have one kind of port, so a SuperSpeed device is refused rather than attached.
    if (speed == VhciPorts::USBIP_SPEED_SUPER && !kernel_.atLeast4_13()) {
        refuseSuperSpeedDevice(msg, connectionId);
        return;
    }
    // A second acknowledgement for a device in use: its old port goes first.
    if (auto previous = takeAttachedDevice(makeDeviceKey(connectionId, address)))
        detach(previous);
    const Result<int> port = bindDevice(msg, connectionId, speed);
    if (port) {
        // The callback is optional and is called only after a successful attach.
        if (env_.deviceAttached)
            env_.deviceAttached(address, connectionId);
        return;
    }
    // The hub is asked to let the device go, and the user gets the failure text that bindDevice
    // returned.
    askHubToRelease(address, connectionId);
    tellAttachFailed(msg, port.error());
}

// Logs for the hub, asks it to release the device and shows a warning box.
void LinuxClientDriver::refuseSuperSpeedDevice(const ProtocolMsg* msg, uint16_t connectionId) {
    const wxString name = deviceNameOf(msg);
    logHubLine(HubLineKind::Use, hubOf(connectionId), wxLOG_Message,
               wxString::Format("\"%s\" is a USB 3.0 device, please plug it into a USB 2.0 hub "
                                "or port, OR use Linux kernel 4.13 or later",
                                name));
    askHubToRelease(msgAddress(msg), connectionId);
    postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                MessageBoxEvent(wxString::Format("\"%s\" is a USB 3.0 device, please plug it into "
                                                 "a USB 2.0 hub or port before using.\nOR use "
                                                 "Linux kernel 4.13 or later",
                                                 name),
                                kWarningBoxStyle));
}

Result<int> LinuxClientDriver::bindDevice(const ProtocolMsg* msg, uint16_t connectionId,
                                          unsigned usbipSpeed) {
    // Each failure is logged once, here or where it happened, and its text
    // goes back for the user. The hub's acknowledgements start attaches
    // whenever it likes: a line of its uses.
    const auto failed = [connectionId](const wxString& why) {
        logHubLine(HubLineKind::Use, hubOf(connectionId), wxLOG_Error, why);
        return Failure(why);
    };
    const uint32_t address = msgAddress(msg);
    // A negative id means no id was free. This return does not pass through failed().
    const int deviceId = addressTable().compressAddress(address, connectionId);
    if (deviceId < 0)
        return Failure("Internal error, out of addresses!");
    const Result<int> free = env_.vhci->usbip_vhci_get_free_port(usbipSpeed);
    if (!free)
        return failed(free.error());
    const int port = free.value();
    int ends[2];
    // SOCK_CLOEXEC keeps either end from being inherited by any program this process starts.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        const int error = errno;
        return failed(wxString::Format("socket create failed, error %lu (%s)",
                                       static_cast<unsigned long>(error), std::strerror(error)));
    }
    const uint64_t size = msgSize(msg);
    // An acknowledgement exactly 38 bytes long gives an empty descriptor block.
    const size_t descriptorBytes =
        size > BIND_ACK_DESCRIPTORS ? static_cast<size_t>(size - BIND_ACK_DESCRIPTORS) : 0;
    // ends[0] is ours and goes to the stream. ends[1] is for the kernel.
    auto stream = std::make_shared<UsbipStream>(ends[0]);
    auto device = std::make_shared<AttachedDevice>(
        makeDeviceKey(connectionId, address), static_cast<uint8_t>(deviceId), port,
        DescriptorBlock(msgBytes(msg) + BIND_ACK_DESCRIPTORS, descriptorBytes), stream);
    // The receive thread holds only this raw pointer. It stays valid because every path that ends
    // the thread either joins it or keeps the device in lingeringDevices_.
    AttachedDevice* served = device.get();
    // When the stream does not start, the receive thread is never started.
    if (!stream->start() || !device->receiveThread().start("usb-device-rx", [this, served] {
            requests_.usbipRxThreadRoutine(*served);
        })) {
        Failure why = failed(wxString::Format("Cannot start the threads of device %u", address));
        ::close(ends[1]);
        endDeviceThreads(device);
        return why;
    }
    // Counted from the moment the kernel may see it.
    {
        // Entered before the kernel gets its end, so a reply to the kernel's first command finds
        // the device in translateToUSBIP's lookup.
        std::lock_guard<std::mutex> lock(devicesMutex_);
        attachedDeviceMap_[device->key()] = device;
    }
    // deviceId goes to the kernel as the device's id.
    const int attached = env_.vhci->usbip_vhci_attach_device(
        port, ends[1], static_cast<uint32_t>(deviceId), usbipSpeed);
    // The kernel holds its own reference to its end from now on.
    ::close(ends[1]);
    // Undone in reverse order: out of the map, then threads ended. There is no port to detach,
    // because the attach failed.
    if (attached != 0) {
        Failure why = failed(wxString::Format(
            "Error attaching remote device %u to vhci_hcd virtual port %d", address, port));
        takeAttachedDevice(device->key());
        endDeviceThreads(device);
        return why;
    }
    return port;
}

void LinuxClientDriver::handleDeviceUnbindAckMsg(const ProtocolMsg* msg, uint16_t connectionId) {
    // An acknowledgement for a device that is not attached does nothing.
    if (auto device = takeAttachedDevice(makeDeviceKey(connectionId, msgAddress(msg))))
        detach(device);
}

void LinuxClientDriver::handleConnectionEnded(uint16_t connectionId) {
    // The devices are detached first. Then the connection's addresses are freed for reuse, and
    // then later binds for the connection are refused.
    for (const auto& device : takeAttachedDevices(connectionId))
        detach(device);
    addressTable().clearConnectionAddresses(connectionId);
    endedConnections_.insert(connectionId);
}

void LinuxClientDriver::translateToUSBIP(ProtocolMsgPtr msg, uint16_t connectionId) {
    std::shared_ptr<AttachedDevice> device;
    {
        std::lock_guard<std::mutex> lock(devicesMutex_);
        // Only the lookup holds the lock. The copied pointer keeps the device alive even if it is
        // detached meanwhile.
        const auto it = attachedDeviceMap_.find(makeDeviceKey(connectionId, msgAddress(msg.get())));
        // A reply for a device that is not attached is dropped without a word.
        if (it == attachedDeviceMap_.end())
            return;
        device = it->second;
    }
    const ProtocolMsg* reply = msg.get();
    const uint8_t type = msgType(reply);
    // The callback runs only when a pending URB matches the reply's tag (the command's seqnum).
    // Inside it, reply is read before msg is moved into the translator.
    const auto completion =
        device->completePendingUrb(msgTag(reply), type, [&](const PendingUrb& urb) {
            // Before the kernel learns of the new configuration, so that its
            // next commands are typed by it.
            if (const auto configuration = UsbipReplyTranslator::configurationSetBy(urb, reply))
                device->setActiveConfiguration(*configuration);
            return UsbipReplyTranslator::translateToUSBIP(urb, std::move(msg), device->deviceId());
        });
    // Only a type mismatch is logged. Other outcomes pass silently.
    if (completion == AttachedDevice::Completion::WrongType) {
        logHubLine(HubLineKind::Record, hubOf(connectionId), wxLOG_Error,
                   wxString::Format("Unexpected msg->type %u response to usbip request",
                                    static_cast<unsigned>(type)));
    }
}

// Returns null when the key is absent. The caller detaches outside the lock.
std::shared_ptr<AttachedDevice> LinuxClientDriver::takeAttachedDevice(DeviceKey key) {
    std::lock_guard<std::mutex> lock(devicesMutex_);
    const auto it = attachedDeviceMap_.find(key);
    if (it == attachedDeviceMap_.end())
        return nullptr;
    auto device = std::move(it->second);
    attachedDeviceMap_.erase(it);
    return device;
}

// The devices leave the map under the lock, but the caller detaches them afterwards, so kernel
// calls and joins never hold devicesMutex_.
std::vector<std::shared_ptr<AttachedDevice>> LinuxClientDriver::takeAttachedDevices(
    std::optional<uint16_t> connectionId) {
    std::vector<std::shared_ptr<AttachedDevice>> taken;
    std::lock_guard<std::mutex> lock(devicesMutex_);
    for (auto it = attachedDeviceMap_.begin(); it != attachedDeviceMap_.end();) {
        if (connectionId && keyConnectionId(it->first) != *connectionId) {
            ++it;
            continue;
        }
        taken.push_back(std::move(it->second));
        // erase returns the next entry, so nothing is skipped.
        it = attachedDeviceMap_.erase(it);
    }
    return taken;
}

void LinuxClientDriver::detach(const std::shared_ptr<AttachedDevice>& device) {
    // Even when the kernel refuses the detach, the device's threads are ended.
    if (env_.vhci->usbip_vhci_detach_device(device->port()) != 0)
        wxLogError("Failed to detach device from vhci_hcd");
    endDeviceThreads(device);
}

void LinuxClientDriver::endDeviceThreads(const std::shared_ptr<AttachedDevice>& device) {
    // Shut first, so the receive thread and the writer find their stream ended. Each join below
    // waits at most env_.joinBound.
    device->stream().shutdown();
    // The writer is joined only when the receive thread ended in time.
    if (device->receiveThread().joinWithin(env_.joinBound) &&
        device->stream().joinWriter(env_.joinBound))
        return;
    wxLogError("The threads of device %u did not end within %ld ms", device->address(),
               static_cast<long>(env_.joinBound.count()));
    // Kept until the driver goes, so a thread still running never outlives its device.
    lingeringDevices_.push_back(device);
}
