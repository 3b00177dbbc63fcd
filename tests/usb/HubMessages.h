#pragma once
// Hub messages as a hub sends them to the driver, for tests: bind
// acknowledgements with descriptor blocks, and the replies to transfer
// requests.

#include <cstdint>
#include <string>
#include <vector>

#include "hub/ProtocolMsg.h"

namespace usb_testing {

// One configuration's descriptors: the configuration, one interface, and
// endpoints given as (address, bmAttributes) pairs.
std::vector<uint8_t> configurationDescriptors(
    uint8_t configurationValue, const std::vector<std::pair<uint8_t, uint8_t>>& endpoints);
// A descriptor block: an 18-byte device descriptor, then the configurations.
std::vector<uint8_t> descriptorBlock(const std::vector<std::vector<uint8_t>>& configurations);
// The simulated loopback device's descriptors (bulk 0x01 and 0x82, interrupt
// 0x83 in configuration 1), and isochronous 0x84 (IN) and 0x06 (OUT) with
// bulk 0x05 in configuration 2.
std::vector<uint8_t> testDeviceDescriptors();

// MSG_DEVICE_BIND_ACK, result 1, at the size the protocol handler passes on.
ProtocolMsgPtr bindAck(uint32_t address, uint8_t speed, const std::vector<uint8_t>& descriptors,
                       const std::string& name = "Test Device");
ProtocolMsgPtr unbindAck(uint32_t address);

ProtocolMsgPtr controlAck(uint64_t tag, uint32_t address, int32_t status, int32_t actual,
                          const std::vector<uint8_t>& data = {});
// `result`: the actual length when 0 or more, else a status.
ProtocolMsgPtr bulkAck(uint64_t tag, uint32_t address, int32_t result,
                       const std::vector<uint8_t>& data = {});
ProtocolMsgPtr clearHaltAck(uint64_t tag, uint32_t address, int32_t status);
struct IsoResult {
    int32_t actual = 0;
    int32_t status = 0;
};
ProtocolMsgPtr isoAck(uint64_t tag, uint32_t address, int32_t result,
                      const std::vector<IsoResult>& packets, const std::vector<uint8_t>& data);

// A message of any type carrying only a header with this tag and address.
ProtocolMsgPtr bareMessage(uint8_t type, uint64_t tag, uint32_t address,
                           uint32_t payloadLength = 0);

std::vector<uint8_t> pattern(size_t n, unsigned seed = 1);

}  // namespace usb_testing
