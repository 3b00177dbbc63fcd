/*
 * Builds hub messages and descriptor blocks as bytes, for feeding the driver as if a hub had sent
 * them. Each acknowledgement builder makes a message with newProtocolMsg, sets the tag and address
 * with the shared setters, and then writes its fields at fixed offsets. The payload length given
 * to newProtocolMsg grows with the data, so the data written at the last offset fits.
 */
#include "tests/usb/HubMessages.h"

#include "tests/support/simusb/SimUsbDevice.h"

namespace usb_testing {

namespace {
// Taken as the bind acknowledgement's full payload size, whatever the descriptor block's length.
constexpr uint32_t BIND_ACK_PAYLOAD = 65878;
// The name field starts at this offset and descriptors start at 38, so a descriptor block longer
// than 65553 bytes would run into the name.
constexpr size_t DEVICE_NAME_AT = 38 + 65553;
}  // namespace

std::vector<uint8_t> configurationDescriptors(
    uint8_t configurationValue, const std::vector<std::pair<uint8_t, uint8_t>>& endpoints) {
    // A standard USB configuration descriptor (9 bytes, with bmAttributes 0x80 and bMaxPower 50)
    // followed by one vendor-class (0xff) interface descriptor whose endpoint count is the number
    // of pairs. Bytes 2 and 3 are wTotalLength and are filled in after the endpoints are added.
    std::vector<uint8_t> d = {9,    2,
                              0,    0,
                              1,    configurationValue,
                              0,    0x80,
                              50,   9,
                              4,    0,
                              0,    static_cast<uint8_t>(endpoints.size()),
                              0xff, 0,
                              0,    0};
    for (const auto& endpoint : endpoints) {
        // A 7-byte endpoint descriptor with wMaxPacketSize 0x0200 (512, little-endian) and
        // bInterval 1.
        const std::vector<uint8_t> e = {7, 5, endpoint.first, endpoint.second, 0x00, 0x02, 1};
        d.insert(d.end(), e.begin(), e.end());
    }
    // wTotalLength is little-endian. For example, three endpoints give 9 + 9 + 3*7 = 39, so d[2]
    // is 39 and d[3] is 0.
    d[2] = static_cast<uint8_t>(d.size());
    d[3] = static_cast<uint8_t>(d.size() >> 8);
    return d;
}

// The device descriptor comes from a fresh SimUsbDevice, and the configurations follow in the
// order given. An empty list gives the device descriptor alone.
std::vector<uint8_t> descriptorBlock(const std::vector<std::vector<uint8_t>>& configurations) {
    testing_support::SimUsbDevice device;
    std::vector<uint8_t> block = device.deviceDescriptor();
    for (const auto& c : configurations)
        block.insert(block.end(), c.begin(), c.end());
    return block;
}

std::vector<uint8_t> testDeviceDescriptors() {
    testing_support::SimUsbDevice device;
    // In the second configuration, attribute 0x01 marks an isochronous endpoint and 0x02 a bulk
    // one.
    return descriptorBlock(
        {device.configurationDescriptor(),
         configurationDescriptors(2, {{0x84, 0x01}, {0x05, 0x02}, {0x06, 0x01}})});
}

ProtocolMsgPtr bindAck(uint32_t address, uint8_t speed, const std::vector<uint8_t>& descriptors,
                       const std::string& name) {
    ProtocolMsgPtr msg = newProtocolMsg(MSG_DEVICE_BIND_ACK, BIND_ACK_PAYLOAD);
    ProtocolMsg* m = msg.get();
    setMsgAddress(m, address);
    setMsgU32(m, 33, 1);
    setMsgU8(m, 37, speed);
    setMsgBytes(m, 38, descriptors.data(), descriptors.size());
    // The name is written into a 320-byte text field.
    setMsgTextField(m, DEVICE_NAME_AT, 320, name);
    return msg;
}

ProtocolMsgPtr unbindAck(uint32_t address) {
    ProtocolMsgPtr msg = newProtocolMsg(MSG_DEVICE_UNBIND_ACK, 4);
    ProtocolMsg* m = msg.get();
    setMsgAddress(m, address);
    return msg;
}

ProtocolMsgPtr controlAck(uint64_t tag, uint32_t address, int32_t status, int32_t actual,
                          const std::vector<uint8_t>& data) {
    // The payload length counts the IN data on top of the fixed fields, so data written at 49
    // fits.
    ProtocolMsgPtr msg = newProtocolMsg(MSG_CONTROL_ACK, static_cast<uint32_t>(16 + data.size()));
    ProtocolMsg* m = msg.get();
    setMsgTag(m, tag);
    setMsgAddress(m, address);
    setMsgU32(m, 41, static_cast<uint32_t>(status));
    setMsgU32(m, 45, static_cast<uint32_t>(actual));
    setMsgBytes(m, 49, data.data(), data.size());
    return msg;
}

ProtocolMsgPtr bulkAck(uint64_t tag, uint32_t address, int32_t result,
                       const std::vector<uint8_t>& data) {
    ProtocolMsgPtr msg = newProtocolMsg(MSG_BULK_INT_ACK, static_cast<uint32_t>(4 + data.size()));
    ProtocolMsg* m = msg.get();
    setMsgTag(m, tag);
    setMsgAddress(m, address);
    setMsgU32(m, 33, static_cast<uint32_t>(result));
    setMsgBytes(m, 37, data.data(), data.size());
    return msg;
}

ProtocolMsgPtr clearHaltAck(uint64_t tag, uint32_t address, int32_t status) {
    ProtocolMsgPtr msg = newProtocolMsg(MSG_CLEAR_HALT_ACK, 4);
    ProtocolMsg* m = msg.get();
    setMsgTag(m, tag);
    setMsgAddress(m, address);
    setMsgU32(m, 33, static_cast<uint32_t>(status));
    return msg;
}

ProtocolMsgPtr isoAck(uint64_t tag, uint32_t address, int32_t result,
                      const std::vector<IsoResult>& packets, const std::vector<uint8_t>& data) {
    // Each packet takes a 12-byte record, so for example two packets and 10 data bytes give 12 +
    // 24 + 10 = 46, with the data starting at 45 + 24 = 69.
    ProtocolMsgPtr msg =
        newProtocolMsg(MSG_ISO_ACK, static_cast<uint32_t>(12 + 12 * packets.size() + data.size()));
    ProtocolMsg* m = msg.get();
    setMsgTag(m, tag);
    setMsgAddress(m, address);
    setMsgU32(m, 33, static_cast<uint32_t>(result));
    setMsgU32(m, 37, 1);      // error count
    setMsgU32(m, 41, 0x777);  // start frame
    for (size_t i = 0; i < packets.size(); ++i) {
        // Within each 12-byte record, only the words at +4 (actual) and +8 (status) are set here.
        setMsgU32(m, 45 + 12 * i + 4, static_cast<uint32_t>(packets[i].actual));
        setMsgU32(m, 45 + 12 * i + 8, static_cast<uint32_t>(packets[i].status));
    }
    setMsgBytes(m, 45 + 12 * packets.size(), data.data(), data.size());
    return msg;
}

ProtocolMsgPtr bareMessage(uint8_t type, uint64_t tag, uint32_t address, uint32_t payloadLength) {
    ProtocolMsgPtr msg = newProtocolMsg(type, payloadLength);
    ProtocolMsg* m = msg.get();
    setMsgTag(m, tag);
    setMsgAddress(m, address);
    return msg;
}

// Deterministic test data. Because 31*256 is a multiple of 256, i*31+seed alone would repeat every
// 256 bytes; XOR with i>>8 makes the blocks differ. With seed 3, byte 0 is 3 and byte 256 is 3^1 =
// 2.
std::vector<uint8_t> pattern(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i * 31 + seed) ^ (i >> 8));
    return v;
}

}  // namespace usb_testing
