#pragma once
// The simulated hub's USB devices, by device address: their descriptors go
// into the bind acknowledgements of those addresses, and the transfer
// requests for them are answered by them. Any thread.

#include <map>
#include <memory>
#include <vector>

#include "hub/ProtocolMsg.h"
#include "tests/support/simhub/SimUsbHubDevice.h"
#include "tests/support/simusb/SimUsbDevice.h"

namespace simhub {

class SimHubUsbDevices {
public:
    using Messages = std::vector<ProtocolMsgPtr>;

    explicit SimHubUsbDevices(
        const std::map<uint32_t, testing_support::SimUsbDeviceConfig>& configs);

    // The hub's answers to a bind or unbind request, completed for USB
    // devices: a successful bind acknowledgement carries the device's speed
    // and descriptors; a release drops its waiting transfers.
    Messages afterBind(const ProtocolMsg* request, Messages answers);
    // The replies to a transfer request for one of them; none for anything else.
    Messages answer(const ProtocolMsg* request);

private:
    std::map<uint32_t, std::unique_ptr<SimUsbHubDevice>> devices_;
};

}  // namespace simhub
