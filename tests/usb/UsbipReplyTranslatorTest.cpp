// The answers to the kernel made of the hub's replies, looked at as the
// kernel reads them: the header through the test glue's own decoding, the
// data ranges as the bytes they point at.

#include <gtest/gtest.h>

#include "tests/e2e/guest/UsbipHeader.h"
#include "tests/usb/HubMessages.h"
#include "tests/usb/KernelEnd.h"
#include "usb/UsbipReplyTranslator.h"

using namespace usb_testing;

namespace {

// Device id handed to translateToUSBIP by translate; the answer's devid is expected to equal it,
// so it comes from the caller, not from the pending transfer's own command.
constexpr uint8_t kDeviceId = 9;

// The answer as the kernel would read it: the header decoded by the test's own codec, the data
// ranges joined into one buffer, and the isochronous descriptors copied from the trailer.
struct Decoded {
    e2e::UsbipHeader header;
    std::vector<uint8_t> data;
    std::vector<uint8_t> isoDescriptors;
};

Decoded decode(const UsbipOutput& out) {
    Decoded d;
    d.header = e2e::UsbipHeader::decode(out.header.data());
    // Each range is an (offset, length) pair into the source message. msgHas checks that the range
    // lies inside that message before its bytes are copied. Ranges are appended in order, so split
    // ranges come out as one contiguous buffer.
    for (const auto& range : out.dataRanges) {
        EXPECT_TRUE(msgHas(out.source.get(), range.first, range.second));
        const uint8_t* at = msgBytes(out.source.get()) + range.first;
        d.data.insert(d.data.end(), at, at + range.second);
    }
    d.isoDescriptors = out.trailer;
    return d;
}

// The command is encoded with the test codec and decoded with the translator's own UsbipHeader, so
// both must agree on the layout. replyTypeFor gives the reply type the translator will expect for
// that hub request kind.
PendingUrb pendingOf(const e2e::UsbipHeader& command, uint8_t requestType,
                     std::vector<uint8_t> descriptors = {}) {
    PendingUrb urb;
    const auto bytes = command.encode();
    urb.command = UsbipHeader::decode(bytes.data());
    urb.isoDescriptors = std::move(descriptors);
    urb.replyType = UsbipReplyTranslator::replyTypeFor(requestType);
    return urb;
}

Decoded translate(const PendingUrb& urb, ProtocolMsgPtr reply) {
    return decode(UsbipReplyTranslator::translateToUSBIP(urb, std::move(reply), kDeviceId));
}

// Reads a big-endian 32-bit word; bytes {0, 0, 0, 0xc0} give 192, one packet's length below.
uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
           bytes[at + 3];
}

}  // namespace

TEST(UsbipReplyTranslator, BulkAndControlReplies) {
    struct Case {
        const char* name;
        uint8_t endpoint;    // 0 for control
        uint32_t requested;  // transfer_buffer_length
        ProtocolMsgPtr reply;
        int32_t status;
        uint32_t actual;
        size_t dataBytes;
    };
    const auto data = pattern(600);
    const std::vector<uint8_t> d64(data.begin(), data.begin() + 64);
    // Traced examples: a bulk IN reporting 1000 bytes but carrying 64 yields actual 64, and one
    // asking 32 but sent 64 is cut to 32. A bulk OUT reporting 0x7fffffff against 100 requested
    // reports 100 and no data. A control reply with length -5 reports 0, and a failed reply keeps
    // its status with actual 0.
    Case cases[] = {
        {"bulk IN of 64", 0x82, 512, bulkAck(1, 5, 64, d64), 0, 64, 64},
        {"bulk IN stalled", 0x82, 512, bulkAck(1, 5, -32), -32, 0, 0},
        {"bulk OUT of 512", 0x01, 512, bulkAck(1, 5, 512), 0, 512, 0},
        {"bulk IN longer than carried", 0x82, 512, bulkAck(1, 5, 1000, d64), 0, 64, 64},
        {"bulk IN longer than requested", 0x82, 32, bulkAck(1, 5, 64, d64), 0, 32, 32},
        {"bulk OUT longer than requested", 0x01, 100, bulkAck(1, 5, 0x7fffffff), 0, 100, 0},
        {"control IN", 0, 18, controlAck(1, 5, 0, 18, {data.begin(), data.begin() + 18}), 0, 18,
         18},
        {"control IN, negative length", 0, 18, controlAck(1, 5, 0, -5, d64), 0, 0, 0},
        {"control IN, failed", 0, 18, controlAck(1, 5, -71, 0), -71, 0, 0},
        {"control IN longer than carried", 0, 255, controlAck(1, 5, 0, 200, d64), 0, 64, 64},
    };
    for (Case& c : cases) {
        // Every control case is an IN; for the others the direction comes from bit 0x80 of the
        // endpoint.
        const bool in = c.endpoint == 0 ? true : (c.endpoint & 0x80) != 0;
        const auto command =
            c.endpoint == 0
                ? controlCommand(0x1234, in, {0x80, 6, 0, 1, 0, 0, 0xff, 0}, c.requested)
                : transferCommand(0x1234, c.endpoint, c.requested);
        const Decoded d = translate(
            pendingOf(command, c.endpoint == 0 ? MSG_CONTROL_REQUEST : MSG_BULK_INT_REQUEST),
            std::move(c.reply));
        EXPECT_EQ(d.header.command, e2e::kUsbipRetSubmit) << c.name;
        EXPECT_EQ(d.header.seqnum, 0x1234u) << c.name;
        EXPECT_EQ(d.header.devid, kDeviceId) << c.name;
        EXPECT_EQ(d.header.direction, in ? 1u : 0u) << c.name;
        // Only the endpoint number reaches the header: 0x82 gives 2, control gives 0.
        EXPECT_EQ(d.header.ep, uint32_t(c.endpoint & 0x0f)) << c.name;
        EXPECT_EQ(d.header.status, c.status) << c.name;
        EXPECT_EQ(d.header.actualLength, c.actual) << c.name;
        EXPECT_EQ(d.header.numberOfPackets, 0u) << c.name;
        ASSERT_EQ(d.data.size(), c.dataBytes) << c.name;
        // Every reply's data is a prefix of the same pattern, so comparing from data.begin()
        // checks both the content and that no leading bytes were skipped.
        EXPECT_TRUE(std::equal(d.data.begin(), d.data.end(), data.begin())) << c.name;
    }
}

// Hub acks whose payload ends before a field the translator needs end with status -EPROTO, actual
// 0 and no data. An isochronous one still keeps its descriptor count.
TEST(UsbipReplyTranslator, RepliesTooShortForTheirFieldsFailTheTransfer) {
    const auto bulkIn = pendingOf(transferCommand(3, 0x82, 512), MSG_BULK_INT_REQUEST);
    const auto control =
        pendingOf(controlCommand(3, 1, {0x80, 6, 0, 1, 0, 0, 18, 0}, 18), MSG_CONTROL_REQUEST);
    const auto iso =
        pendingOf(transferCommand(3, 0x84, 384), MSG_ISO_REQUEST, isoDescriptors(2, 192));
    struct Case {
        const char* name;
        const PendingUrb* urb;
        ProtocolMsgPtr reply;
    };
    Case cases[] = {
        {"bulk without result", &bulkIn, bareMessage(MSG_BULK_INT_ACK, 3, 5, 2)},
        {"control without length", &control, bareMessage(MSG_CONTROL_ACK, 3, 5, 12)},
        {"iso entries beyond the payload", &iso, bareMessage(MSG_ISO_ACK, 3, 5, 12 + 12)}};
    for (Case& c : cases) {
        const Decoded d = translate(*c.urb, std::move(c.reply));
        EXPECT_EQ(d.header.status, -EPROTO) << c.name;
        EXPECT_EQ(d.header.actualLength, 0u) << c.name;
        EXPECT_TRUE(d.data.empty()) << c.name;
        // An isochronous answer still carries its packets, all empty.
        EXPECT_EQ(d.isoDescriptors.size(), c.urb->isoDescriptors.size()) << c.name;
        // Each descriptor is 16 bytes; its third word, at offset 8, is the packet's actual length.
        for (size_t at = 0; at < d.isoDescriptors.size(); at += 16)
            EXPECT_EQ(wordAt(d.isoDescriptors, at + 8), 0u) << c.name;
    }
}

// The hub's clear-halt status, here -19, passes to the kernel unchanged, with nothing transferred.
TEST(UsbipReplyTranslator, ClearHaltReply) {
    auto command = controlCommand(8, 0, {0x02, 1, 0, 0, 0x81, 0, 0, 0}, 0);
    const Decoded d = translate(pendingOf(command, MSG_CLEAR_HALT), clearHaltAck(8, 5, -19));
    EXPECT_EQ(d.header.status, -19);
    EXPECT_EQ(d.header.actualLength, 0u);
}

TEST(UsbipReplyTranslator, IsochronousReplies) {
    const uint32_t n = 8;
    const uint32_t packetLength = 192;
    const auto kernelPackets = isoDescriptors(n, packetLength);
    const auto inUrb =
        pendingOf(transferCommand(40, 0x84, n * packetLength), MSG_ISO_REQUEST, kernelPackets);
    const auto outUrb =
        pendingOf(transferCommand(41, 0x05, n * packetLength), MSG_ISO_REQUEST, kernelPackets);
    const auto data = pattern(n * packetLength, 3);
    // Packet 0 carries nothing and packet 3 carries 100 bytes with status -18; the other six are
    // full, so sum = 6 * 192 + 100 = 1252.
    std::vector<IsoResult> results(n, IsoResult{192, 0});
    results[0] = {0, 0};
    results[3] = {100, -18};
    const uint32_t sum = 6 * 192 + 100;

    struct Case {
        const char* name;
        const PendingUrb* urb;
        ProtocolMsgPtr reply;
        int32_t status;
        std::vector<uint32_t> actuals;
        std::vector<uint8_t> data;  // packed, as the kernel must get it
    };
    std::vector<uint8_t> packed(data.begin(), data.begin() + sum);
    // The same packets laid out at the requested lengths' offsets.
    std::vector<uint8_t> spread(n * packetLength, 0);
    {
        size_t from = 0;
        for (uint32_t i = 0; i < n; ++i) {
            std::copy(packed.begin() + from, packed.begin() + from + results[i].actual,
                      spread.begin() + i * packetLength);
            from += results[i].actual;
        }
    }
    std::vector<uint32_t> actuals;
    for (const auto& r : results)
        actuals.push_back(static_cast<uint32_t>(r.actual));
    // Packet 1 claims 5000 bytes of a 192-byte slot; it is expected back as 192, and its data are
    // not compared.
    std::vector<IsoResult> tooLong = results;
    tooLong[1].actual = 5000;  // longer than its packet
    std::vector<uint32_t> cutActuals = actuals;
    cutActuals[1] = 192;
    // Packed data carried for only the first three packets.
    const std::vector<uint8_t> shortData(packed.begin(), packed.begin() + 300);
    const std::vector<uint32_t> shortActuals = {0, 192, 108, 0, 0, 0, 0, 0};

    Case cases[] = {
        {"IN, packed", &inUrb, isoAck(40, 5, static_cast<int32_t>(sum), results, packed), 0,
         actuals, packed},
        {"IN, spread at the requested lengths", &inUrb,
         isoAck(40, 5, static_cast<int32_t>(sum), results, spread), 0, actuals, packed},
        {"IN, a packet longer than requested",
         &inUrb,
         isoAck(40, 5, static_cast<int32_t>(sum), tooLong, spread),
         0,
         cutActuals,
         {}},
        {"IN, less data carried than reported", &inUrb, isoAck(40, 5, 300, results, shortData), 0,
         shortActuals, shortData},
        {"IN, failed",
         &inUrb,
         isoAck(40, 5, -71, results, packed),
         -71,
         std::vector<uint32_t>(n, 0),
         {}},
        {"OUT", &outUrb, isoAck(41, 5, static_cast<int32_t>(sum), results, {}), 0, actuals, {}},
    };
    for (Case& c : cases) {
        const Decoded d = translate(*c.urb, std::move(c.reply));
        EXPECT_EQ(d.header.status, c.status) << c.name;
        EXPECT_EQ(d.header.numberOfPackets, n) << c.name;
        EXPECT_EQ(d.header.startFrame, 0x777u) << c.name;
        // Expected 1 in every case, the failed one included; exactly one packet, index 3, has a
        // nonzero status in all the result lists used.
        EXPECT_EQ(d.header.errorCount, 1u) << c.name;
        ASSERT_EQ(d.isoDescriptors.size(), n * 16u) << c.name;
        uint32_t total = 0;
        for (uint32_t i = 0; i < n; ++i) {
            // The kernel's offset and length come back as it sent them.
            EXPECT_EQ(wordAt(d.isoDescriptors, i * 16), i * packetLength) << c.name;
            EXPECT_EQ(wordAt(d.isoDescriptors, i * 16 + 4), packetLength) << c.name;
            EXPECT_EQ(wordAt(d.isoDescriptors, i * 16 + 8), c.actuals[i]) << c.name << " " << i;
            // Per-packet statuses come back unchanged even when the whole transfer failed or a
            // packet was cut.
            EXPECT_EQ(static_cast<int32_t>(wordAt(d.isoDescriptors, i * 16 + 12)),
                      results[i].status)
                << c.name;
            total += c.actuals[i];
        }
        // The kernel drops the device unless the packets add up.
        EXPECT_EQ(d.header.actualLength, total) << c.name;
        const bool in = c.urb == &inUrb;
        // An IN answer carries exactly the summed actuals as data. An OUT answer carries none,
        // though its actuals are still reported.
        EXPECT_EQ(d.data.size(), in ? total : 0u) << c.name;
        // An empty expected buffer skips the byte comparison: the too-long, failed and OUT cases.
        if (!c.data.empty()) {
            EXPECT_EQ(d.data, c.data) << c.name;
        }
    }
}

// Setup {0x00, 9, 2, ...} is a standard SET_CONFIGURATION with wValue 2, so a successful ack
// reports configuration 2. The same request acked with -32, one with wIndex 1, and a
// GET_CONFIGURATION (bRequest 8) all report nothing.
TEST(UsbipReplyTranslator, OnlyASuccessfulSetConfigurationChangesTheConfiguration) {
    const auto setConfiguration =
        pendingOf(controlCommand(1, 0, {0x00, 9, 2, 0, 0, 0, 0, 0}, 0), MSG_CONTROL_REQUEST);
    ProtocolMsgPtr ok(controlAck(1, 5, 0, 0));
    ProtocolMsgPtr failed(controlAck(1, 5, -32, 0));
    EXPECT_EQ(UsbipReplyTranslator::configurationSetBy(setConfiguration, ok.get()), 2);
    EXPECT_FALSE(UsbipReplyTranslator::configurationSetBy(setConfiguration, failed.get()));
    const auto toInterface =
        pendingOf(controlCommand(1, 0, {0x00, 9, 2, 0, 1, 0, 0, 0}, 0), MSG_CONTROL_REQUEST);
    EXPECT_FALSE(UsbipReplyTranslator::configurationSetBy(toInterface, ok.get()));
    const auto getConfiguration =
        pendingOf(controlCommand(1, 1, {0x80, 8, 0, 0, 0, 0, 1, 0}, 1), MSG_CONTROL_REQUEST);
    EXPECT_FALSE(UsbipReplyTranslator::configurationSetBy(getConfiguration, ok.get()));
}
