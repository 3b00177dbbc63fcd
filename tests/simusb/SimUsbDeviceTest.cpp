/*
 * Exercises SimUsbDevice through its control, bulk and interrupt entry points. setup() packs an
 * 8-byte SETUP packet from bmRequestType, bRequest and little-endian wValue, wIndex and wLength,
 * and getDescriptor builds standard GET_DESCRIPTOR requests from it. Data-path tests first call
 * configure(), because data endpoints stall until configuration 1 is selected. Covered are
 * descriptors and their truncation to wLength, UTF-16 strings and standard requests. The rest
 * checks stalls, and the bulk loopback with its capacity, ordering and zero-length transfers, the
 * source/sink mode and the interrupt counter.
 */
#include <gtest/gtest.h>

#include "tests/support/simusb/SimUsbDevice.h"

using testing_support::SimUsbDevice;
using testing_support::SimUsbDeviceConfig;
using testing_support::UsbEndpointType;
using testing_support::UsbSpeed;
using testing_support::UsbStatus;
using testing_support::UsbTransferResult;

namespace {

using Setup = std::array<uint8_t, 8>;

// E.g. setup(0x80, 6, 0x0100, 0, 18) gives {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x12, 0x00}.
Setup setup(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length) {
    return {type,
            request,
            static_cast<uint8_t>(value & 0xff),
            static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(index & 0xff),
            static_cast<uint8_t>(index >> 8),
            static_cast<uint8_t>(length & 0xff),
            static_cast<uint8_t>(length >> 8)};
}

UsbTransferResult getDescriptor(SimUsbDevice& d, uint8_t type, uint8_t index, uint16_t length,
                                uint16_t language = 0) {
    // Standard device-to-host request 6: the descriptor type goes in wValue's high byte and the
    // index in its low byte, e.g. type 2 index 0 gives 0x0200. wIndex carries the language ID, 0
    // except for strings.
    return d.control(setup(0x80, 6, static_cast<uint16_t>(type << 8 | index), language, length));
}

// Values depend on n as well as i, so buffers of different lengths differ at the same offset,
// wrapping modulo 256; e.g. pattern(3) is {3, 10, 17}.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + n);
    return v;
}

// Decodes an all-ASCII string descriptor body for comparisons.
std::string asciiOf(const std::vector<uint8_t>& d) {
    // Skips the two header bytes (length and type) and keeps the low byte of each UTF-16LE code
    // unit; a trailing odd byte is ignored.
    std::string s;
    for (size_t i = 2; i + 1 < d.size(); i += 2)
        s.push_back(static_cast<char>(d[i]));
    return s;
}

void configure(SimUsbDevice& d) {
    // SET_CONFIGURATION with value 1. An ASSERT in a void helper returns only from the helper, so
    // a failure here does not end the calling test.
    ASSERT_EQ(d.control(setup(0x00, 9, 1, 0, 0)).status, UsbStatus::Ok);
}

TEST(SimUsbDevice, DeviceDescriptorCarriesConfiguredIds) {
    SimUsbDeviceConfig c;
    c.vendorId = 0x1234;
    c.productId = 0xabcd;
    c.deviceRelease = 0x0217;
    SimUsbDevice d(c);
    const UsbTransferResult r = getDescriptor(d, 1, 0, 18);
    ASSERT_EQ(r.status, UsbStatus::Ok);
    ASSERT_EQ(r.data.size(), 18u);
    // Standard device descriptor offsets: bcdUSB at 2 (0x0200), bMaxPacketSize0 at 7, vendor at 8,
    // product at 10, release at 12. String indexes at 14 to 16 are 1, 2 and 3, and the
    // configuration count at 17.
    EXPECT_EQ(r.data[0], 18);
    EXPECT_EQ(r.data[1], 1);
    EXPECT_EQ(r.data[2] | r.data[3] << 8, 0x0200);
    EXPECT_EQ(r.data[7], 64);
    EXPECT_EQ(r.data[8] | r.data[9] << 8, 0x1234);
    EXPECT_EQ(r.data[10] | r.data[11] << 8, 0xabcd);
    EXPECT_EQ(r.data[12] | r.data[13] << 8, 0x0217);
    EXPECT_EQ(r.data[14], 1);
    EXPECT_EQ(r.data[15], 2);
    EXPECT_EQ(r.data[16], 3);
    EXPECT_EQ(r.data[17], 1);
}

TEST(SimUsbDevice, ShortReadsAreCutToWLength) {
    SimUsbDevice d;
    // The host's first request for the device descriptor often asks for 8 or 64 bytes.
    EXPECT_EQ(getDescriptor(d, 1, 0, 8).data.size(), 8u);
    // A request for 64 bytes gets the whole 18: the reply is the shorter of wLength and the
    // descriptor.
    EXPECT_EQ(getDescriptor(d, 1, 0, 64).data.size(), 18u);
    const UsbTransferResult head = getDescriptor(d, 2, 0, 9);
    ASSERT_EQ(head.data.size(), 9u);
    // wTotalLength at bytes 2 and 3 of the configuration header covers the interface and endpoint
    // descriptors too; both that exact length and 0xffff return all of it.
    const uint16_t total = static_cast<uint16_t>(head.data[2] | head.data[3] << 8);
    EXPECT_EQ(getDescriptor(d, 2, 0, total).data.size(), total);
    EXPECT_EQ(getDescriptor(d, 2, 0, 0xffff).data.size(), total);
}

TEST(SimUsbDevice, ConfigurationDescribesOneVendorInterfaceAndThreeEndpoints) {
    for (const UsbSpeed speed : {UsbSpeed::High, UsbSpeed::Full}) {
        SimUsbDeviceConfig c;
        c.speed = speed;
        SimUsbDevice d(c);
        const std::vector<uint8_t> cfg = getDescriptor(d, 2, 0, 0xffff).data;
        // 39 = 9 for the configuration + 9 for the interface + 3 × 7 for the endpoints.
        ASSERT_EQ(cfg.size(), 39u);
        EXPECT_EQ(cfg[1], 2);
        EXPECT_EQ(cfg[4], 1);  // one interface
        EXPECT_EQ(cfg[5], SimUsbDevice::kConfigurationValue);
        // Interface descriptor.
        EXPECT_EQ(cfg[9 + 1], 4);
        EXPECT_EQ(cfg[9 + 4], 3);     // three endpoints
        EXPECT_EQ(cfg[9 + 5], 0xff);  // vendor specific
        // Bulk endpoints use 512 bytes at high speed and 64 at full speed, while the interrupt
        // endpoint stays at 8. Attribute 2 is bulk and 3 is interrupt, and bit 7 of an address
        // marks IN (0x82, 0x83).
        const uint16_t bulk = speed == UsbSpeed::High ? 512 : 64;
        struct {
            uint8_t address, attributes;
            uint16_t maxPacket;
        } expected[] = {{0x01, 2, bulk}, {0x82, 2, bulk}, {0x83, 3, 8}};
        for (size_t i = 0; i < 3; ++i) {
            // Endpoint descriptors begin at offset 18, after the configuration and interface
            // descriptors, seven bytes each.
            const uint8_t* e = &cfg[18 + 7 * i];
            EXPECT_EQ(e[0], 7);
            EXPECT_EQ(e[1], 5);
            EXPECT_EQ(e[2], expected[i].address);
            EXPECT_EQ(e[3], expected[i].attributes);
            EXPECT_EQ(e[4] | e[5] << 8, expected[i].maxPacket);
            EXPECT_EQ(d.maxPacketSize(expected[i].address), expected[i].maxPacket);
        }
        // Speeds follow the Linux kernel numbering USB/IP uses: full speed 2, high speed 3.
        EXPECT_EQ(d.usbipSpeed(), speed == UsbSpeed::High ? 3u : 2u);
    }
}

TEST(SimUsbDevice, StringDescriptorsIncludingLanguageList) {
    SimUsbDeviceConfig c;
    c.manufacturer = "Maker";
    c.product = "Widget";
    c.serial = "SN-42";
    SimUsbDevice d(c);
    const UsbTransferResult langs = getDescriptor(d, 3, 0, 255);
    ASSERT_EQ(langs.status, UsbStatus::Ok);
    // Index 0 is the language list: length 4, type 3, then LANGID 0x0409 little-endian.
    EXPECT_EQ(langs.data, (std::vector<uint8_t>{4, 3, 0x09, 0x04}));
    EXPECT_EQ(asciiOf(getDescriptor(d, 3, 1, 255, 0x0409).data), "Maker");
    EXPECT_EQ(asciiOf(getDescriptor(d, 3, 2, 255, 0x0409).data), "Widget");
    const UsbTransferResult serial = getDescriptor(d, 3, 3, 255, 0x0409);
    // bLength equals the bytes returned, because wLength 255 exceeds the descriptor.
    EXPECT_EQ(serial.data[0], serial.data.size());
    EXPECT_EQ(serial.data[1], 3);
    EXPECT_EQ(asciiOf(serial.data), "SN-42");
    // Index 4 lies beyond the three configured strings and stalls.
    EXPECT_EQ(getDescriptor(d, 3, 4, 255, 0x0409).status, UsbStatus::Stall);
}

TEST(SimUsbDevice, StringsAreUtf16) {
    SimUsbDeviceConfig c;
    c.product = "B\xc3\xbcro \xe2\x82\xac \xf0\x9f\x98\x80";  // "Büro € 😀"
    SimUsbDevice d(c);
    // UTF-8 becomes UTF-16LE: ü is 0xfc 0x00, € is 0xac 0x20, and U+1F600 is the surrogate pair
    // 0xd83d 0xde00. So 8 characters give 9 code units and bLength 2 + 18 = 20.
    const std::vector<uint8_t> s = getDescriptor(d, 3, 2, 255, 0x0409).data;
    // clang-format off
    const std::vector<uint8_t> expected = {2 + 2 * 9, 3,
        'B', 0,  0xfc, 0,  'r', 0,  'o', 0,  ' ', 0,  0xac, 0x20,  ' ', 0,  0x3d, 0xd8, 0x00, 0xde};
    // clang-format on
    EXPECT_EQ(s, expected);
}

TEST(SimUsbDevice, OverlongStringsStayWithinOneDescriptor) {
    SimUsbDeviceConfig c;
    c.serial = std::string(400, 'x');
    SimUsbDevice d(c);
    const std::vector<uint8_t> s = getDescriptor(d, 3, 3, 0xffff, 0x0409).data;
    // bLength is one byte, so the string stops at 126 UTF-16 units: 2 + 2 × 126 = 254, as 255
    // would leave half a unit.
    EXPECT_EQ(s.size(), 254u);
    EXPECT_EQ(s[0], 254);
}

TEST(SimUsbDevice, DeviceQualifierOnlyAtHighSpeed) {
    SimUsbDevice high;
    // DEVICE_QUALIFIER (type 6) is 10 bytes; only a high-speed device answers, and a full-speed
    // one stalls.
    const UsbTransferResult q = getDescriptor(high, 6, 0, 10);
    ASSERT_EQ(q.status, UsbStatus::Ok);
    EXPECT_EQ(q.data.size(), 10u);
    SimUsbDeviceConfig c;
    c.speed = UsbSpeed::Full;
    SimUsbDevice full(c);
    EXPECT_EQ(getDescriptor(full, 6, 0, 10).status, UsbStatus::Stall);
}

TEST(SimUsbDevice, SetAndGetConfiguration) {
    SimUsbDevice d;
    // GET_CONFIGURATION (8) returns one byte, 0 while unconfigured.
    EXPECT_EQ(d.control(setup(0x80, 8, 0, 0, 1)).data, std::vector<uint8_t>{0});
    configure(d);
    EXPECT_EQ(d.configuration(), 1);
    EXPECT_EQ(d.control(setup(0x80, 8, 0, 0, 1)).data, std::vector<uint8_t>{1});
    // Only values 0 and 1 are accepted: 2 stalls and keeps the current configuration, while 0
    // returns the device to unconfigured.
    EXPECT_EQ(d.control(setup(0x00, 9, 2, 0, 0)).status, UsbStatus::Stall);
    EXPECT_EQ(d.configuration(), 1);
    EXPECT_EQ(d.control(setup(0x00, 9, 0, 0, 0)).status, UsbStatus::Ok);
    EXPECT_EQ(d.configuration(), 0);
}

TEST(SimUsbDevice, SetAddressIsTolerated) {
    SimUsbDevice d;
    // SET_ADDRESS (5) stores the address; 200 is outside the 7-bit range of 0 to 127 and stalls.
    EXPECT_EQ(d.control(setup(0x00, 5, 7, 0, 0)).status, UsbStatus::Ok);
    EXPECT_EQ(d.address(), 7);
    EXPECT_EQ(d.control(setup(0x00, 5, 200, 0, 0)).status, UsbStatus::Stall);
}

TEST(SimUsbDevice, GetStatusOfDeviceInterfaceAndEndpoint) {
    SimUsbDevice d;
    configure(d);
    // GET_STATUS (0) to the device (0x80), the interface (0x81) and an endpoint (0x82, chosen by
    // wIndex) answers two zero bytes; an endpoint the device lacks, 0x05, stalls.
    EXPECT_EQ(d.control(setup(0x80, 0, 0, 0, 2)).data, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(d.control(setup(0x81, 0, 0, 0, 2)).data, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(d.control(setup(0x82, 0, 0, 0x82, 2)).data, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(d.control(setup(0x82, 0, 0, 0x05, 2)).status, UsbStatus::Stall);
}

TEST(SimUsbDevice, HaltFeatureIsAcceptedAsNoOp) {
    SimUsbDevice d;
    configure(d);
    // Recipient 0x02 is an endpoint and wValue 0 is ENDPOINT_HALT. Both requests are accepted for
    // existing endpoints, but endpoint 0x07 stalls.
    EXPECT_EQ(d.control(setup(0x02, 3, 0, 0x82, 0)).status, UsbStatus::Ok);  // SET_FEATURE
    EXPECT_EQ(d.control(setup(0x02, 1, 0, 0x82, 0)).status, UsbStatus::Ok);  // CLEAR_FEATURE
    EXPECT_EQ(d.control(setup(0x02, 1, 0, 0x01, 0)).status, UsbStatus::Ok);
    EXPECT_EQ(d.control(setup(0x02, 1, 0, 0x07, 0)).status, UsbStatus::Stall);
    // The loopback still works afterwards.
    EXPECT_EQ(d.bulkOut(0x01, {1, 2, 3}).status, UsbStatus::Ok);
    EXPECT_EQ(d.bulkIn(0x82, 512).data, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(SimUsbDevice, InterfaceAlternateSettingZeroOnly) {
    SimUsbDevice d;
    // GET_INTERFACE (10) stalls before configuration and then reports alternate setting 0;
    // SET_INTERFACE (11) accepts only setting 0.
    EXPECT_EQ(d.control(setup(0x81, 10, 0, 0, 1)).status, UsbStatus::Stall);  // not configured
    configure(d);
    EXPECT_EQ(d.control(setup(0x81, 10, 0, 0, 1)).data, std::vector<uint8_t>{0});
    EXPECT_EQ(d.control(setup(0x01, 11, 0, 0, 0)).status, UsbStatus::Ok);
    EXPECT_EQ(d.control(setup(0x01, 11, 1, 0, 0)).status, UsbStatus::Stall);
}

TEST(SimUsbDevice, UnknownAndVendorRequestsStall) {
    SimUsbDevice d;
    // 0xc0 is a vendor-type IN request, 0x33 is no standard request, and descriptor type 0x22 is
    // unknown: all stall.
    EXPECT_EQ(d.control(setup(0xc0, 0x42, 0, 0, 4)).status, UsbStatus::Stall);
    EXPECT_EQ(d.control(setup(0x80, 0x33, 0, 0, 4)).status, UsbStatus::Stall);
    EXPECT_EQ(getDescriptor(d, 0x22, 0, 64).status, UsbStatus::Stall);
    // An OUT request whose data stage does not match wLength.
    EXPECT_EQ(d.control(setup(0x00, 9, 1, 0, 2), {1}).status, UsbStatus::Stall);
    // All four calls are counted, stalled ones included.
    EXPECT_EQ(d.controlRequestCount(), 4u);
}

TEST(SimUsbDevice, DataEndpointsNeedAConfiguration) {
    SimUsbDevice d;
    // Before SET_CONFIGURATION every data endpoint stalls, whatever its direction or type.
    EXPECT_EQ(d.bulkOut(0x01, {1}).status, UsbStatus::Stall);
    EXPECT_EQ(d.bulkIn(0x82, 64).status, UsbStatus::Stall);
    EXPECT_EQ(d.interruptIn(0x83, 8).status, UsbStatus::Stall);
}

TEST(SimUsbDevice, BulkLoopbackReturnsEachTransfer) {
    SimUsbDevice d;
    configure(d);
    // Sizes sit around the 512-byte packet boundary, plus zero and 64 KiB; each write comes back
    // whole from one bulkIn with a 64 KiB buffer.
    for (const size_t n :
         {size_t{0}, size_t{1}, size_t{511}, size_t{512}, size_t{513}, size_t{65536}}) {
        const std::vector<uint8_t> out = pattern(n);
        const UsbTransferResult w = d.bulkOut(0x01, out);
        ASSERT_EQ(w.status, UsbStatus::Ok) << n;
        EXPECT_EQ(w.length, n);
        const UsbTransferResult r = d.bulkIn(0x82, 65536);
        ASSERT_EQ(r.status, UsbStatus::Ok) << n;
        EXPECT_EQ(r.data, out) << n;
        EXPECT_EQ(r.length, n);
    }
}

TEST(SimUsbDevice, BulkInWithoutDataNaks) {
    SimUsbDevice d;
    configure(d);
    EXPECT_EQ(d.bulkIn(0x82, 512).status, UsbStatus::Nak);
}

TEST(SimUsbDevice, TransfersComeBackInOrderAndSplitOnShortReads) {
    SimUsbDevice d;
    configure(d);
    // Transfer boundaries are kept: 700 bytes read with a 512 buffer come back as 512 then 188.
    // The empty transfer reads as Ok with no data, {9} follows, and an empty queue then NAKs.
    ASSERT_EQ(d.bulkOut(0x01, pattern(700)).status, UsbStatus::Ok);
    ASSERT_EQ(d.bulkOut(0x01, {}).status, UsbStatus::Ok);
    ASSERT_EQ(d.bulkOut(0x01, {9}).status, UsbStatus::Ok);
    const std::vector<uint8_t> p = pattern(700);
    EXPECT_EQ(d.bulkIn(0x82, 512).data, std::vector<uint8_t>(p.begin(), p.begin() + 512));
    EXPECT_EQ(d.bulkIn(0x82, 512).data, std::vector<uint8_t>(p.begin() + 512, p.end()));
    const UsbTransferResult zero = d.bulkIn(0x82, 512);
    EXPECT_EQ(zero.status, UsbStatus::Ok);
    EXPECT_TRUE(zero.data.empty());
    EXPECT_EQ(d.bulkIn(0x82, 512).data, std::vector<uint8_t>{9});
    EXPECT_EQ(d.bulkIn(0x82, 512).status, UsbStatus::Nak);
}

TEST(SimUsbDevice, FullLoopbackNaksFurtherOut) {
    SimUsbDeviceConfig c;
    c.loopbackCapacity = 1000;
    SimUsbDevice d(c);
    configure(d);
    ASSERT_EQ(d.bulkOut(0x01, pattern(800)).status, UsbStatus::Ok);
    // 800 queued plus 300 would pass the capacity of 1000, so the write NAKs. After draining, 300
    // fits, and even 5000 is accepted into an empty loopback.
    EXPECT_EQ(d.bulkOut(0x01, pattern(300)).status, UsbStatus::Nak);
    ASSERT_EQ(d.bulkIn(0x82, 1000).data.size(), 800u);
    EXPECT_EQ(d.bulkOut(0x01, pattern(300)).status, UsbStatus::Ok);
    // One transfer bigger than the whole capacity still fits an empty loopback.
    ASSERT_EQ(d.bulkIn(0x82, 1000).data.size(), 300u);
    EXPECT_EQ(d.bulkOut(0x01, pattern(5000)).status, UsbStatus::Ok);
}

TEST(SimUsbDevice, SourceAndSinkNeverNak) {
    SimUsbDeviceConfig c;
    c.sourceAndSink = true;
    c.loopbackCapacity = 100;
    SimUsbDevice d(c);
    configure(d);
    // In this mode bulkIn returns as many bytes as asked and bulkOut accepts and counts
    // everything, ignoring the capacity (3 × 1000 > 100). Endpoint direction is still checked.
    const UsbTransferResult in = d.bulkIn(0x82, 16384);
    EXPECT_EQ(in.status, UsbStatus::Ok);
    EXPECT_EQ(in.data.size(), 16384u);
    for (int i = 0; i < 3; ++i) {
        const UsbTransferResult out = d.bulkOut(0x01, pattern(1000));
        EXPECT_EQ(out.status, UsbStatus::Ok);
        EXPECT_EQ(out.length, 1000u);
    }
    EXPECT_EQ(d.bulkIn(0x82, 0).status, UsbStatus::Ok);
    EXPECT_EQ(d.bulkOut(0x82, {1}).status, UsbStatus::Stall);
}

TEST(SimUsbDevice, WrongEndpointsStall) {
    SimUsbDevice d;
    configure(d);
    EXPECT_EQ(d.bulkOut(0x82, {1}).status, UsbStatus::Stall);
    EXPECT_EQ(d.bulkIn(0x01, 64).status, UsbStatus::Stall);
    EXPECT_EQ(d.interruptIn(0x82, 8).status, UsbStatus::Stall);
    // Addresses not in the configuration, such as 0x81 (IN side of number 1) and 0x02, report
    // None.
    EXPECT_EQ(d.endpointType(0x00), UsbEndpointType::Control);
    EXPECT_EQ(d.endpointType(0x01), UsbEndpointType::Bulk);
    EXPECT_EQ(d.endpointType(0x82), UsbEndpointType::Bulk);
    EXPECT_EQ(d.endpointType(0x83), UsbEndpointType::Interrupt);
    EXPECT_EQ(d.endpointType(0x81), UsbEndpointType::None);
    EXPECT_EQ(d.endpointType(0x02), UsbEndpointType::None);
}

TEST(SimUsbDevice, InterruptInReportsARunningCounter) {
    SimUsbDevice d;
    configure(d);
    // A 4-byte little-endian counter starts at 1 and rises with each read; a 2-byte buffer gets
    // only its first bytes while the count still advances.
    EXPECT_EQ(d.interruptIn(0x83, 8).data, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(d.interruptIn(0x83, 8).data, (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(d.interruptIn(0x83, 2).data, (std::vector<uint8_t>{3, 0}));
}

}  // namespace
