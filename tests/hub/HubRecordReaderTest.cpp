// Reading device records, group records and configuration changes from the
// hub's bytes: every field at its offset, and every length at which a field
// starts or stops being read.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "hub/HubRecordReader.h"
#include "tests/hub/FakeHubContext.h"

namespace {

using hub_test::FakeHubContext;

// The first 33 + payloadLength bytes of a message, with its length field set
// to match: the same record as an older or a broken hub would send it.
ProtocolMsgPtr truncated(const ProtocolMsg* full, uint32_t payloadLength) {
    // The copy brings along the full message's header, so the length field is written again
    // afterwards; without that step a record cut to, say, 226 payload bytes would still claim the
    // 500 it was built with.
    ProtocolMsgPtr msg(newProtocolMsg(msgType(full), payloadLength));
    setMsgBytes(msg.get(), 0, msgBytes(full), PROTOCOL_HEADER_SIZE + payloadLength);
    setMsgU32(msg.get(), MSG_OFFSET_PAYLOAD_LENGTH, payloadLength);
    return msg;
}

// Gives N bytes that run first, first + 1, and so on, wrapping within a byte, so
// counting<16>(0xb0) is 0xb0 through 0xbf. Because no two bytes match, a field read one byte off
// or in the wrong order fails the comparison.
template <size_t N>
std::array<uint8_t, N> counting(uint8_t first) {
    std::array<uint8_t, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = static_cast<uint8_t>(first + i);
    return out;
}

// A device record of the newest layout with a distinct value in every field.
ProtocolMsgPtr fullDeviceInfo() {
    // The payload is 500 bytes, and fields are set at absolute offsets after the 33-byte header,
    // so a field at offset X is payload byte X - 33. The flag at 532 is therefore the very last
    // byte, 33 + 500 - 1.
    ProtocolMsgPtr msg(newProtocolMsg(MSG_DEVICE_INFO, 500));
    ProtocolMsg* m = msg.get();
    setMsgU16(m, 33, 0x1234);
    setMsgU16(m, 35, 0xabcd);
    setMsgTextField(m, 37, 64, "Acme");
    setMsgTextField(m, 101, 64, "Widget");
    setMsgU32(m, 165, 0x01020304);
    setMsgU8(m, 169, 9);
    // A use-state byte of 3, which the reader turns into state 2 (see the use-state test below).
    setMsgU8(m, 170, 3);
    const auto uuid = counting<16>(0xb0);
    setMsgBytes(m, 171, uuid.data(), 16);
    const uint8_t ip[4] = {192, 168, 1, 20};
    setMsgBytes(m, 187, ip, 4);
    setMsgTextField(m, 191, 64, "nick");
    // Read in order as configuration count, interface count, then class, subclass and protocol of
    // the first interface. The protocol byte at 259 ends the shortest record the reader accepts.
    const uint8_t interfaceBytes[5] = {2, 3, 0xff, 1, 2};
    setMsgBytes(m, 255, interfaceBytes, 5);
    setMsgTextField(m, 260, 64, "client-1");
    const auto ip6 = counting<16>(0x60);
    setMsgBytes(m, 324, ip6.data(), 16);
    setMsgTextField(m, 340, 128, "SN-42");
    setMsgTextField(m, 468, 64, "host.example");
    setMsgU8(m, 532, 1);
    return msg;
}

// The first group of expectations comes from the message bytes. connectionId, serverSerial,
// serverName, serverInterfaceName and connectionUUID must instead match the fake context's values,
// because the record itself carries none of them.
TEST(HubRecordReader, DeviceInfoReadsEveryFieldAndTheConnectionsValues) {
    FakeHubContext context;
    const ProtocolMsgPtr msg = fullDeviceInfo();
    DeviceEvent d;
    ASSERT_TRUE(readDeviceInfo(msg.get(), context.info, &d));
    EXPECT_EQ(d.idVendor, 0x1234);
    EXPECT_EQ(d.idProduct, 0xabcd);
    EXPECT_EQ(d.vendor, "Acme");
    EXPECT_EQ(d.product, "Widget");
    EXPECT_EQ(d.address, 0x01020304u);
    EXPECT_EQ(d.group, 9);
    // Not the raw byte 3: the reader maps the byte through recordUseState.
    EXPECT_EQ(d.state, 2);
    EXPECT_EQ(d.boundConnectionUUID, (counting<16>(0xb0)));
    EXPECT_EQ(d.boundConnectionIp, (std::array<uint8_t, 4>{192, 168, 1, 20}));
    EXPECT_EQ(d.nickname, "nick");
    EXPECT_EQ(d.numConfigurations, 2);
    EXPECT_EQ(d.numInterfacesInFirstConfiguration, 3);
    EXPECT_EQ(d.firstInterfaceClass, 0xff);
    EXPECT_EQ(d.firstInterfaceSubClass, 1);
    EXPECT_EQ(d.firstInterfaceProtocol, 2);
    EXPECT_EQ(d.clientId, "client-1");
    EXPECT_EQ(d.boundConnectionIp6, (counting<16>(0x60)));
    EXPECT_EQ(d.deviceSerial, "SN-42");
    EXPECT_EQ(d.boundClientHostname, "host.example");
    EXPECT_TRUE(d.hideClientInfo);
    EXPECT_EQ(d.connectionId, 7);
    EXPECT_EQ(d.serverSerial, "SER7");
    EXPECT_EQ(d.serverName, "Hub7");
    EXPECT_EQ(d.serverInterfaceName, "eth1");
    EXPECT_EQ(d.connectionUUID, context.info.uuid);
    EXPECT_TRUE(d.localName.empty());
}

// Each optional field is tested at the length one byte short of its end and at the length that
// holds it whole. For example, clientId occupies offsets 260..323, and 33 + 290 = 323 bytes stop
// at offset 322. So 290 leaves clientId out, and 291 reads it.
TEST(HubRecordReader, DeviceInfoFieldsAppearOnlyWhenThePayloadHoldsThemWhole) {
    struct Case {
        uint32_t payloadLength;
        bool accepted, clientId, ip6, serial, hostname, hide;
    };
    // 226 falls one byte short of the interface protocol byte at offset 259 and is refused
    // outright. 307, 435, 499 and 500 are where the IPv6 address (324..339), serial (340..467),
    // hostname (468..531) and hide flag (532) end.
    const Case cases[] = {
        {0, false, false, false, false, false, false},
        {226, false, false, false, false, false, false},
        {227, true, false, false, false, false, false},
        {290, true, false, false, false, false, false},
        {291, true, true, false, false, false, false},
        {306, true, true, false, false, false, false},
        {307, true, true, true, false, false, false},
        {434, true, true, true, false, false, false},
        {435, true, true, true, true, false, false},
        {498, true, true, true, true, false, false},
        {499, true, true, true, true, true, false},
        {500, true, true, true, true, true, true},
    };
    FakeHubContext context;
    const ProtocolMsgPtr full = fullDeviceInfo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payloadLength);
        const ProtocolMsgPtr msg = truncated(full.get(), c.payloadLength);
        DeviceEvent d;
        ASSERT_EQ(readDeviceInfo(msg.get(), context.info, &d), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(d.firstInterfaceProtocol, 2);  // the last field every record has
        EXPECT_EQ(d.clientId == "client-1", c.clientId);
        EXPECT_EQ(d.boundConnectionIp6 == counting<16>(0x60), c.ip6);
        EXPECT_EQ(d.deviceSerial == "SN-42", c.serial);
        EXPECT_EQ(d.boundClientHostname == "host.example", c.hostname);
        EXPECT_EQ(d.hideClientInfo, c.hide);
        // A field cut short must come out empty or zero, never partly filled from the bytes that
        // did arrive.
        if (!c.clientId) {
            EXPECT_TRUE(d.clientId.empty());
        }
        if (!c.ip6) {
            EXPECT_EQ(d.boundConnectionIp6, (std::array<uint8_t, 16>{}));
        }
        if (!c.serial) {
            EXPECT_TRUE(d.deviceSerial.empty());
        }
        if (!c.hostname) {
            EXPECT_TRUE(d.boundClientHostname.empty());
        }
    }
}

// Only the byte 0 gives state 0 among these cases. The other values split between 1 and 2 in no
// even/odd pattern: 3 gives 2, but 5 gives 1. The cases pin each mapping down, including the top
// of the byte range.
TEST(HubRecordReader, UseStateByteGivesGoneFreeOrInUse) {
    const struct {
        uint8_t byte;
        uint8_t state;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 1}, {5, 1}, {6, 2}, {0xfd, 1}, {0xff, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(recordUseState(c.byte), c.state) << int(c.byte);
}

TEST(HubRecordReader, DeviceTextsThatAreNotUtf8ComeOutEmptyAndFullFieldsWhole) {
    FakeHubContext context;
    ProtocolMsgPtr msg = fullDeviceInfo();
    // Writes 7 bytes, the text plus its terminator, so the vendor field holds invalid UTF-8 that
    // ends properly.
    setMsgBytes(msg.get(), 37, "Bad \xff\xfe", 7);
    const std::string product(64, 'P');  // fills its field, no terminator
    setMsgBytes(msg.get(), 101, product.data(), product.size());
    setMsgTextField(msg.get(), 191, 64, "Caf\xc3\xa9");
    DeviceEvent d;
    ASSERT_TRUE(readDeviceInfo(msg.get(), context.info, &d));
    EXPECT_TRUE(d.vendor.empty());
    EXPECT_EQ(d.product, wxString(product));
    // The product's 64 bytes run right up to the address at offset 165. This result shows the
    // reader stops at the field's width instead of looking for a terminator.
    EXPECT_EQ(d.address, 0x01020304u);  // the next field is untouched
    EXPECT_EQ(d.nickname, wxString::FromUTF8("Caf\xc3\xa9"));
}

// The payload is 221 bytes, so the last byte, offset 253 (33 + 221 - 1), is the hide flag. The
// nickname field at 135..184 is 50 bytes wide, and the text fills all of it.
ProtocolMsgPtr fullGroupInfo() {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_GROUP_INFO, 221));
    ProtocolMsg* m = msg.get();
    setMsgU8(m, 33, 4);
    setMsgU8(m, 34, 3);
    const auto uuid = counting<16>(0xc0);
    setMsgBytes(m, 35, uuid.data(), 16);
    const uint8_t ip[4] = {10, 1, 2, 3};
    setMsgBytes(m, 51, ip, 4);
    const auto ip6 = counting<16>(0x70);
    setMsgBytes(m, 55, ip6.data(), 16);
    setMsgTextField(m, 71, 64, "holder-host");
    const std::string nickname(50, 'N');  // fills its field, no terminator
    setMsgBytes(m, 135, nickname.data(), nickname.size());
    setMsgTextField(m, 185, 64, "holder-id");
    setMsgU32(m, 249, 0x80000001u);
    setMsgU8(m, 253, 7);
    return msg;
}

TEST(HubRecordReader, GroupInfoReadsEveryFieldFrom221Bytes) {
    FakeHubContext context;
    const ProtocolMsgPtr full = fullGroupInfo();
    GroupEvent g;
    // Group records have no shorter layout: one byte short of 221 is refused.
    EXPECT_FALSE(readGroupInfo(truncated(full.get(), 220).get(), context.info, &g));
    ASSERT_TRUE(readGroupInfo(full.get(), context.info, &g));
    EXPECT_EQ(g.group, 4);
    EXPECT_EQ(g.state, 2);
    EXPECT_EQ(g.boundConnectionUUID, (counting<16>(0xc0)));
    EXPECT_EQ(g.boundConnectionIp, (std::array<uint8_t, 4>{10, 1, 2, 3}));
    EXPECT_EQ(g.boundConnectionIp6, (counting<16>(0x70)));
    EXPECT_EQ(g.boundClientHostname, "holder-host");
    EXPECT_EQ(g.nickname, wxString(std::string(50, 'N')));
    EXPECT_EQ(g.clientId, "holder-id");
    EXPECT_EQ(g.portmask, 0x80000001u);
    // The flag byte is 7, not 1, and still reads as true.
    EXPECT_TRUE(g.hideClientInfo);
    EXPECT_EQ(g.connectionId, 7);
    EXPECT_EQ(g.serverSerial, "SER7");
    EXPECT_EQ(g.serverName, "Hub7");
    EXPECT_EQ(g.serverInterfaceName, "eth1");
    EXPECT_EQ(g.connectionUUID, context.info.uuid);
}

// The payload is 187 bytes, ending at offset 219, the last byte of the 16-byte wayspot id at 204.
// The enabled byte is 2 and is expected to read as true.
ProtocolMsgPtr fullConfigChange() {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_SERVER_CONFIG_CHANGE, 187));
    ProtocolMsg* m = msg.get();
    setMsgTextField(m, 33, 128, "N\xc3\xbc Hub");
    const std::string serial(37, 'S');  // fills its field, no terminator
    setMsgBytes(m, 161, serial.data(), serial.size());
    setMsgU32(m, 198, 0xffffffffu);  // not read
    setMsgU8(m, 202, 1);
    setMsgU8(m, 203, 2);
    const auto id = counting<16>(0x10);
    setMsgBytes(m, 204, id.data(), 16);
    return msg;
}

// 169 payload bytes end at offset 201, which covers the name, the serial and the unread 4 bytes at
// 198. Below that the change is refused. The wayspot bytes come as a group: at 186 the
// availability and enabled bytes are present, yet all three wayspot values stay off until the id
// at 204..219 is whole.
TEST(HubRecordReader, ConfigChangeReadsTheWayspotOnlyFrom187Bytes) {
    const struct {
        uint32_t payloadLength;
        bool accepted, wayspot;
    } cases[] = {{168, false, false},
                 {169, true, false},
                 {180, true, false},
                 {186, true, false},
                 {187, true, true}};
    const ProtocolMsgPtr full = fullConfigChange();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payloadLength);
        ServerConfigChangedEvent change;
        // The connection id is passed in directly, not taken from a context, and must reach the
        // event unchanged.
        ASSERT_EQ(readServerConfigChange(truncated(full.get(), c.payloadLength).get(), 9, &change),
                  c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(change.connectionId, 9);
        EXPECT_EQ(change.serverName, wxString::FromUTF8("N\xc3\xbc Hub"));
        EXPECT_EQ(change.serverSerial, wxString(std::string(37, 'S')));
        EXPECT_EQ(change.wayspotAvailable, c.wayspot);
        EXPECT_EQ(change.wayspotEnabled, c.wayspot);
        EXPECT_EQ(change.wayspotId == counting<16>(0x10), c.wayspot);
        if (!c.wayspot) {
            EXPECT_EQ(change.wayspotId, (std::array<uint8_t, 16>{}));
        }
    }
}

TEST(HubRecordReader, ConfigChangeWithoutANameGivesAnEmptyName) {
    ProtocolMsgPtr msg = fullConfigChange();
    // A zero first byte makes the name field empty, while the rest of the record still reads.
    setMsgU8(msg.get(), 33, 0);
    ServerConfigChangedEvent change;
    ASSERT_TRUE(readServerConfigChange(msg.get(), 9, &change));
    EXPECT_TRUE(change.serverName.empty());
}

// The vendor and product are written in decimal, so 0x1234 and 0xabcd become 4660 and 43981.
// Slashes in hub text become %2F and a leading dot becomes %2E. Hub text can then never climb out
// of /Device or /Group into another group, such as /Events. An empty serial leaves a trailing dot.
TEST(HubRecordReader, LocalNameKeysKeepHubTextInsideTheirGroup) {
    DeviceEvent device;
    device.idVendor = 0x1234;
    device.idProduct = 0xabcd;
    device.deviceSerial = "SN-42";
    EXPECT_EQ(deviceLocalNameKey(device), "/Device/4660.43981.SN-42");
    device.deviceSerial.clear();
    EXPECT_EQ(deviceLocalNameKey(device), "/Device/4660.43981.");
    device.deviceSerial = "../../Events/onClientBeforeBind.x";
    EXPECT_EQ(deviceLocalNameKey(device),
              "/Device/4660.43981.%2E.%2F..%2FEvents%2FonClientBeforeBind.x");
    EXPECT_EQ(groupLocalNameKey("SER7", 12), "/Group/SER7.12");
    EXPECT_EQ(groupLocalNameKey("../../Events/onClientBeforeBind.x", 0),
              "/Group/%2E.%2F..%2FEvents%2FonClientBeforeBind.x.0");
}

}  // namespace
