#pragma once
// One device attached to the kernel: its vhci_hcd port and device id, the
// descriptors its hub sent, its active configuration and the endpoint kinds
// looked up so far, its USB/IP stream and receive thread, and the kernel's
// commands that wait for the hub's replies.
//
// The receive thread and the thread that brings a reply (the transmit
// thread, or the connection's reader when the driver's queue is idle) both
// use it: the receive thread stores requests and answers unlinks, the other
// completes them. Taking a request's record and placing its answer on the
// stream happen under one lock, so the kernel always sees a transfer's
// answer and an unlink's answer in the order they were decided; the write
// itself happens after the lock is let go.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/JoinableThread.h"
#include "usb/DescriptorBlock.h"
#include "usb/DeviceKey.h"
#include "usb/PendingUrb.h"
#include "usb/UsbipOutput.h"
#include "usb/UsbipStream.h"

class AttachedDevice {
public:
    AttachedDevice(DeviceKey key, uint8_t deviceId, int port, DescriptorBlock descriptors,
                   std::shared_ptr<UsbipStream> stream);

    DeviceKey key() const { return key_; }
    uint32_t address() const { return keyAddress(key_); }
    uint16_t connectionId() const { return keyConnectionId(key_); }
    uint8_t deviceId() const { return deviceId_; }
    int port() const { return port_; }
    UsbipStream& stream() { return *stream_; }
    JoinableThread& receiveThread() { return receiveThread_; }

    // The kind of an endpoint in the active configuration; endpoint 0 is
    // always control.
    PipeType getEndpointType(uint32_t direction, uint32_t ep);
    // After a successful SET_CONFIGURATION: later lookups use the new
    // configuration, and what was looked up in the old one is forgotten.
    void setActiveConfiguration(uint8_t configurationValue);

    // Stores a request's record under its seqnum (a record already there is
    // replaced).
    void storePendingUrb(PendingUrb urb);

    enum class Completion { Answered, NoRecord, WrongType };
    // Completes the request of a hub reply: when a record has this tag and
    // waits for this reply type, it is taken and answer(record) is sent on
    // the stream. A record waiting for another type stays.
    Completion completePendingUrb(uint64_t tag, uint8_t replyType,
                                  const std::function<UsbipOutput(const PendingUrb&)>& answer);

    // Takes the record of `seqnum` (if any) and sends answer(record or
    // null). Returns the record taken.
    std::optional<PendingUrb> unlinkPendingUrb(
        uint32_t seqnum, const std::function<UsbipOutput(const PendingUrb*)>& answer);

    size_t pendingCount() const;
    // The same without the lock, for a thread that polls it.
    bool hasPendingTransfers() const {
        return pendingTransfers_.load(std::memory_order_relaxed) > 0;
    }

private:
    const DeviceKey key_;
    const uint8_t deviceId_;
    const int port_;
    const DescriptorBlock descriptors_;
    const std::shared_ptr<UsbipStream> stream_;
    JoinableThread receiveThread_;

    // Guards the active configuration and the endpoint kinds.
    std::mutex stateMutex_;
    uint8_t activeConfiguration_ = 1;
    std::unordered_map<uint8_t, PipeType> endpointTypes_;

    mutable std::mutex pendingMutex_;
    std::unordered_map<uint32_t, PendingUrb> pendingUrbs_;
    // pendingUrbs_.size(), written under pendingMutex_.
    std::atomic<size_t> pendingTransfers_{0};
};
