/*
 * Turns the hub's USB transfer requests into calls on one SimUsbDevice and builds the matching
 * acknowledgements. answer() does all its work under a mutex. It tries each request at once and
 * copies it into a waiting list when no reply comes, or when it is a bulk request behind others
 * waiting on its endpoint. After every request the waiting list is retried in order, so transfers
 * on one endpoint finish in the order they came. describeIn fills a bind acknowledgement with the
 * device's speed, descriptors and product name.
 */
#include "tests/support/simhub/SimUsbHubDevice.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>

namespace simhub {

using testing_support::SimUsbDevice;
using testing_support::UsbEndpointType;
using testing_support::UsbStatus;
using testing_support::UsbTransferResult;

namespace {

constexpr size_t DESCRIPTOR_BLOCK = 65553;
// The product name sits right after the fixed-size block at 38, where describeIn writes the device
// and configuration descriptors back to back.
constexpr size_t DEVICE_NAME_AT = 38 + DESCRIPTOR_BLOCK;

// The request's tag and address are copied so the client can match the reply to its request; the
// payload length is cut to 32 bits.
ProtocolMsgPtr replyTo(const ProtocolMsg* request, uint8_t type, uint64_t payloadLength) {
    ProtocolMsgPtr reply(newProtocolMsg(type, static_cast<uint32_t>(payloadLength)));
    setMsgTag(reply.get(), msgTag(request));
    setMsgAddress(reply.get(), msgAddress(request));
    return reply;
}

// The bytes from offset from to the message's end; empty when the message is no longer than from,
// e.g. size 49 with from 49.
std::vector<uint8_t> bytesOf(const ProtocolMsg* msg, size_t from) {
    const uint64_t size = msgSize(msg);
    if (size <= from)
        return {};
    return std::vector<uint8_t>(msgBytes(msg) + from, msgBytes(msg) + size);
}

int32_t statusOf(const UsbTransferResult& result) {
    return result.status == UsbStatus::Ok ? 0 : -EPIPE;
}

// The endpoint a request waits on (control requests never wait).
uint8_t endpointOf(const ProtocolMsg* request) {
    // The low byte of the 32-bit value at 33; cancels, clear-halts and the waiting list all group
    // transfers by it.
    return static_cast<uint8_t>(msgU32(request, 33));
}

ProtocolMsgPtr controlReply(SimUsbDevice& device, const ProtocolMsg* request) {
    std::array<uint8_t, 8> setup{};
    for (size_t i = 0; i < setup.size(); ++i)
        setup[i] = msgU8(request, 41 + i);
    const UsbTransferResult result = device.control(setup, bytesOf(request, 49));
    // Bit 0x80 of the setup's first byte marks a device-to-host transfer; only then does the
    // device's data go back, so an OUT reply has a 16-byte payload.
    const bool in = (setup[0] & 0x80) != 0;
    const std::vector<uint8_t>& data = in ? result.data : std::vector<uint8_t>();
    ProtocolMsgPtr reply = replyTo(request, MSG_CONTROL_ACK, 16 + data.size());
    setMsgU32(reply.get(), 41, static_cast<uint32_t>(statusOf(result)));
    setMsgU32(reply.get(), 45, static_cast<uint32_t>(result.length));
    setMsgBytes(reply.get(), 49, data.data(), data.size());
    return reply;
}

ProtocolMsgPtr bulkReply(SimUsbDevice& device, const ProtocolMsg* request) {
    const uint8_t endpoint = endpointOf(request);
    const uint32_t length = msgU32(request, 42);
    UsbTransferResult result;
    if ((endpoint & 0x80) && device.config().sourceAndSink &&
        device.endpointType(endpoint) == UsbEndpointType::Bulk) {
        // The source's bytes go straight into the reply: a hub sends what
        // its device gave without copying it around first.
        ProtocolMsgPtr reply = replyTo(request, MSG_BULK_INT_ACK, 4 + uint64_t{length});
        // When the reply could not be made or the source did not fill it, the ordinary bulk-in
        // path below runs instead.
        if (reply && device.bulkInTo(endpoint, msgBytes(reply.get()) + 37, length)) {
            setMsgU32(reply.get(), 33, length);
            return reply;
        }
    }
    if (endpoint & 0x80) {
        result = device.endpointType(endpoint) == UsbEndpointType::Interrupt
                     ? device.interruptIn(endpoint, length)
                     : device.bulkIn(endpoint, length);
    } else if (device.config().sourceAndSink) {
        // The sink drops the data unseen: no copy of it.
        result = device.bulkOut(endpoint, {});
        // The reported length is the payload after offset 46, e.g. a 1070-byte message counts 1024
        // bytes; it is zero for a shorter message.
        if (result.status == UsbStatus::Ok)
            result.length = msgSize(request) > 46 ? msgSize(request) - 46 : 0;
    } else {
        result = device.bulkOut(endpoint, bytesOf(request, 46));
    }
    // A NAK gives no reply, so answer keeps the request waiting for a later retry.
    if (result.status == UsbStatus::Nak)
        return nullptr;
    const std::vector<uint8_t>& data = result.data;
    ProtocolMsgPtr reply = replyTo(request, MSG_BULK_INT_ACK, 4 + data.size());
    const int32_t value =
        result.status == UsbStatus::Ok ? static_cast<int32_t>(result.length) : -EPIPE;
    setMsgU32(reply.get(), 33, static_cast<uint32_t>(value));
    setMsgBytes(reply.get(), 37, data.data(), data.size());
    return reply;
}

ProtocolMsgPtr clearHaltReply(SimUsbDevice& device, const ProtocolMsg* request) {
    const uint8_t endpoint = endpointOf(request);
    // A standard CLEAR_FEATURE(ENDPOINT_HALT) setup packet aimed at the endpoint, run through the
    // device's control path.
    const UsbTransferResult result = device.control({0x02, 1, 0, 0, endpoint, 0, 0, 0});
    ProtocolMsgPtr reply = replyTo(request, MSG_CLEAR_HALT_ACK, 4);
    setMsgU32(reply.get(), 33, static_cast<uint32_t>(statusOf(result)));
    return reply;
}

// No isochronous endpoint: every packet fails.
ProtocolMsgPtr isoReply(const ProtocolMsg* request) {
    // The packet count is capped at 1024. Each packet takes 12 bytes after a 12-byte head, e.g. 3
    // packets give a 48-byte payload.
    const uint32_t packets = std::min<uint32_t>(msgU32(request, 46), 1024);
    ProtocolMsgPtr reply = replyTo(request, MSG_ISO_ACK, 12 + 12 * uint64_t{packets});
    setMsgU32(reply.get(), 33, static_cast<uint32_t>(-EPIPE));
    for (uint32_t i = 0; i < packets; ++i)
        setMsgU32(reply.get(), 45 + 12 * i + 8, static_cast<uint32_t>(-EPIPE));
    return reply;
}

}  // namespace

SimUsbHubDevice::SimUsbHubDevice(testing_support::SimUsbDeviceConfig config)
    : device_(std::move(config)) {}

// SimHubUsbDevices::answer returns no replies for any other type without reaching the device.
bool SimUsbHubDevice::answers(uint8_t requestType) {
    switch (requestType) {
        case MSG_CONTROL_REQUEST:
        case MSG_BULK_INT_REQUEST:
        case MSG_CLEAR_HALT:
        case MSG_CANCEL_ENDPOINT:
        case MSG_ISO_REQUEST:
        case MSG_ISO_REQUEST_V2:
            return true;
        default:
            return false;
    }
}

void SimUsbHubDevice::describeIn(ProtocolMsg* bindAck) const {
    // Speed codes: 1 full, 2 high.
    setMsgU8(bindAck, 37, device_.config().speed == testing_support::UsbSpeed::High ? 2 : 1);
    const std::vector<uint8_t>& deviceDescriptor = device_.deviceDescriptor();
    const std::vector<uint8_t>& configuration = device_.configurationDescriptor();
    setMsgBytes(bindAck, 38, deviceDescriptor.data(), deviceDescriptor.size());
    setMsgBytes(bindAck, 38 + deviceDescriptor.size(), configuration.data(), configuration.size());
    setMsgTextField(bindAck, DEVICE_NAME_AT, 320, device_.config().product);
}

std::vector<ProtocolMsgPtr> SimUsbHubDevice::answer(const ProtocolMsg* request) {
    std::vector<ProtocolMsgPtr> replies;
    std::lock_guard<std::mutex> lock(mutex_);
    const uint8_t type = msgType(request);
    // A cancel drops the transfers waiting on its endpoint and sends nothing back.
    if (type == MSG_CANCEL_ENDPOINT) {
        const uint8_t endpoint = endpointOf(request);
        waiting_.remove_if(
            [&](const ProtocolMsgPtr& w) { return endpointOf(w.get()) == endpoint; });
        return replies;
    }
    // Behind transfers already waiting on its endpoint, it waits too.
    const bool queued = type == MSG_BULK_INT_REQUEST &&
                        std::any_of(waiting_.begin(), waiting_.end(), [&](const ProtocolMsgPtr& w) {
                            return endpointOf(w.get()) == endpointOf(request);
                        });
    // A null reply, a NAK from bulkReply, leaves the request waiting; it is copied so the list
    // owns it.
    ProtocolMsgPtr reply = queued ? nullptr : tryComplete(request);
    if (reply) {
        replies.push_back(std::move(reply));
    } else {
        waiting_.emplace_back(copyProtocolMsg(msgBytes(request), msgSize(request)));
    }
    // This runs after every request, since the transfer just handled may have changed the device
    // so that a waiting one can now finish.
    retryWaiting(&replies);
    return replies;
}

void SimUsbHubDevice::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.clear();
}

ProtocolMsgPtr SimUsbHubDevice::tryComplete(const ProtocolMsg* request) {
    switch (msgType(request)) {
        case MSG_CONTROL_REQUEST:
            return controlReply(device_, request);
        case MSG_BULK_INT_REQUEST:
            return bulkReply(device_, request);
        case MSG_CLEAR_HALT:
            return clearHaltReply(device_, request);
        default:
            return isoReply(request);
    }
}

void SimUsbHubDevice::retryWaiting(std::vector<ProtocolMsgPtr>* replies) {
    // Passes repeat until one completes nothing, since a transfer finishing late in a pass may let
    // one earlier in the list finish on the next.
    bool progress = true;
    while (progress) {
        progress = false;
        std::set<uint8_t> blocked;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            const uint8_t endpoint = endpointOf(it->get());
            // Once a transfer on an endpoint stays waiting, later ones on that endpoint are
            // skipped for the rest of the pass so they never overtake it.
            ProtocolMsgPtr reply = blocked.count(endpoint) ? nullptr : tryComplete(it->get());
            if (reply) {
                replies->push_back(std::move(reply));
                it = waiting_.erase(it);
                progress = true;
            } else {
                blocked.insert(endpoint);
                ++it;
            }
        }
    }
}

}  // namespace simhub
