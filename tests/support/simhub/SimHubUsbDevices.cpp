/*
 * Connects hub messages to the simulated USB devices by device address. Bind answers get the
 * matching device's description, and transfer requests go to that device. An address with no
 * configured device passes through unchanged.
 */
#include "tests/support/simhub/SimHubUsbDevices.h"

namespace simhub {

SimHubUsbDevices::SimHubUsbDevices(
    const std::map<uint32_t, testing_support::SimUsbDeviceConfig>& configs) {
    for (const auto& [address, config] : configs)
        devices_[address] = std::make_unique<SimUsbHubDevice>(config);
}

SimHubUsbDevices::Messages SimHubUsbDevices::afterBind(const ProtocolMsg* request,
                                                       Messages answers) {
    const auto it = devices_.find(msgAddress(request));
    if (it == devices_.end())
        return answers;
    if (msgType(request) == MSG_DEVICE_UNBIND)
        it->second->reset();
    for (ProtocolMsgPtr& msg : answers) {
        // Only acknowledgements whose 32-bit value at 33 equals 1 get the speed, descriptors and
        // product name written in.
        if (msgType(msg.get()) == MSG_DEVICE_BIND_ACK && msgI32(msg.get(), 33) == 1)
            it->second->describeIn(msg.get());
    }
    return answers;
}

SimHubUsbDevices::Messages SimHubUsbDevices::answer(const ProtocolMsg* request) {
    if (!SimUsbHubDevice::answers(msgType(request)))
        return {};
    const auto it = devices_.find(msgAddress(request));
    if (it == devices_.end())
        return {};
    return it->second->answer(request);
}

}  // namespace simhub
