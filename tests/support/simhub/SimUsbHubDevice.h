#pragma once
// A simulated USB device behind the simulated hub: the hub's side of the
// transfer requests a client sends for a device it uses. Control, bulk and
// interrupt requests go to a SimUsbDevice and come back as the hub's
// replies; a transfer the device NAKs (a bulk IN with nothing looped back
// yet) waits and is tried again after every later request, in the order
// each endpoint got them, until it completes or the client cancels the
// endpoint. The device has no isochronous endpoint: such requests fail.
//
// Its bind acknowledgement carries the device's speed and descriptors.
// Any thread.

#include <list>
#include <mutex>
#include <vector>

#include "hub/ProtocolMsg.h"
#include "tests/support/simusb/SimUsbDevice.h"

namespace simhub {

class SimUsbHubDevice {
public:
    explicit SimUsbHubDevice(testing_support::SimUsbDeviceConfig config);

    // Whether requests of this type are this class's to answer.
    static bool answers(uint8_t requestType);

    // Fills the speed code and the descriptor block of a bind
    // acknowledgement for this device.
    void describeIn(ProtocolMsg* bindAck) const;
    // The replies due after one request: its own (unless it waits) and those
    // of waiting transfers it let complete.
    std::vector<ProtocolMsgPtr> answer(const ProtocolMsg* request);
    // The device was released: waiting transfers are dropped.
    void reset();

    testing_support::SimUsbDevice& device() { return device_; }

private:
    // The reply to one request, or null when the device NAKed it.
    ProtocolMsgPtr tryComplete(const ProtocolMsg* request);
    void retryWaiting(std::vector<ProtocolMsgPtr>* replies);

    testing_support::SimUsbDevice device_;
    std::mutex mutex_;
    std::list<ProtocolMsgPtr> waiting_;
};

}  // namespace simhub
