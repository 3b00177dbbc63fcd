// The kernel's USB/IP commands as they reach the hub: one attached device,
// commands written on the kernel's end of its socket, requests read from the
// recorder of hub connections.

#include <cstring>

#include "tests/support/LogCapture.h"
#include "tests/usb/DriverFixture.h"

using namespace usb_testing;
using testing_support::LogCapture;

namespace {
// Hub address of the one attached device; requests are expected to carry it, and the tests' hub
// replies quote it.
constexpr uint32_t kAddress = 1201;
}

// Each test starts the driver and attaches one device at kAddress, keeping the kernel's end of its
// socket in end; a failed start or attach stops the test in SetUp.
class UsbipRequests : public DriverFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(startDriver());
        end = attach(kAddress);
        ASSERT_TRUE(end);
    }

    // Makes configuration 2 active (its SET_CONFIGURATION answered with success).
    void selectConfiguration2() {
        // SET_CONFIGURATION with wValue 2 is forwarded to the hub as a plain control request. Only
        // after the successful ack below does the driver use configuration 2's endpoint kinds, as
        // SetConfigurationForgetsTheEndpointKindsOfTheOldOne shows.
        end->submit(controlCommand(90, 0, {0x00, 9, 2, 0, 0, 0, 0, 0}, 0));
        const auto request = expectRequest(MSG_CONTROL_REQUEST);
        put(controlAck(90, kAddress, 0, 0));
        EXPECT_EQ(expectAnswer(*end).header.status, 0);
    }

    std::shared_ptr<KernelEnd> end;
};

TEST_F(UsbipRequests, ControlTransfers) {
    // GET_DESCRIPTOR(device), IN.
    end->submit(controlCommand(11, 1, {0x80, 6, 0, 1, 0, 0, 0x12, 0}, 18));
    // The payload starts at offset 33 with a word (zero here), then the flags word at 37, the
    // 8-byte setup at 41 and any OUT data from 49, so an IN with no data is 16 bytes. The seqnum
    // becomes the tag, the timeout is 3000 and the context words are zero.
    auto request = expectRequest(MSG_CONTROL_REQUEST);
    const ProtocolMsg* m = request.msg.get();
    EXPECT_EQ(request.connectionId, 1);
    EXPECT_EQ(msgPayloadLength(m), 16u);
    EXPECT_EQ(msgU32(m, MSG_OFFSET_TRANSFER_TIMEOUT), 3000u);
    EXPECT_EQ(msgTag(m), 11u);
    EXPECT_EQ(msgAddress(m), kAddress);
    EXPECT_EQ(msgU32(m, MSG_OFFSET_CONTEXT1) | msgU32(m, MSG_OFFSET_CONTEXT2) |
                  msgU32(m, MSG_OFFSET_CONTEXT3) | msgU32(m, 33),
              0u);
    const uint8_t setup[8] = {0x80, 6, 0, 1, 0, 0, 0x12, 0};
    EXPECT_EQ(0, std::memcmp(msgBytes(m) + 41, setup, 8));

    // A control OUT with 8 data bytes, "short not OK" set.
    auto out = controlCommand(12, 0, {0x21, 9, 0, 2, 0, 0, 8, 0}, 8);
    // Transfer flag 1 arrives at offset 37 as 2, and the 8 data bytes follow the setup: 16 + 8 =
    // 24.
    out.transferFlags = 1;
    end->submit(out, pattern(8));
    request = expectRequest(MSG_CONTROL_REQUEST);
    EXPECT_EQ(msgPayloadLength(request.msg.get()), 24u);
    EXPECT_EQ(msgU32(request.msg.get(), 37), 2u);
    EXPECT_EQ(0, std::memcmp(msgBytes(request.msg.get()) + 49, pattern(8).data(), 8));

    // CLEAR_FEATURE(ENDPOINT_HALT) of 0x81 becomes the hub's own request...
    end->submit(controlCommand(13, 0, {0x02, 1, 0, 0, 0x81, 0, 0, 0}, 0));
    // The halt is cleared by the hub's own request: a 4-byte payload holding the endpoint, tagged
    // with the seqnum.
    request = expectRequest(MSG_CLEAR_HALT);
    EXPECT_EQ(msgPayloadLength(request.msg.get()), 4u);
    EXPECT_EQ(msgU32(request.msg.get(), 33), 0x81u);
    EXPECT_EQ(msgTag(request.msg.get()), 13u);
    // ... another feature stays a control request.
    end->submit(controlCommand(14, 0, {0x02, 1, 1, 0, 0x81, 0, 0, 0}, 0));
    expectRequest(MSG_CONTROL_REQUEST);
}

// SET_ADDRESS (bRequest 5) is answered at once with status 0 and no data. The next request the hub
// sees carries tag 21, so the SET_ADDRESS was never forwarded.
TEST_F(UsbipRequests, SetAddressIsAnsweredHere) {
    end->submit(controlCommand(20, 0, {0x00, 5, 3, 0, 0, 0, 0, 0}, 0));
    const auto answer = expectAnswer(*end);
    EXPECT_EQ(answer.header.command, e2e::kUsbipRetSubmit);
    EXPECT_EQ(answer.header.seqnum, 20u);
    EXPECT_EQ(answer.header.status, 0);
    EXPECT_EQ(answer.header.actualLength, 0u);
    // Nothing went to the hub before the next command's request.
    end->submit(controlCommand(21, 1, {0x80, 0, 0, 0, 0, 0, 2, 0}, 2));
    EXPECT_EQ(msgTag(expectRequest(MSG_CONTROL_REQUEST).msg.get()), 21u);
}

// The payload holds the endpoint word at 33, a flags byte at 37, the pipe type at 38, the
// requested length at 42 and OUT data from 46: 13 bytes plus data. Transfer flags map 1 to 2 and 3
// to 6. Endpoint 0x83 is interrupt (pipe type 1); the others are bulk (3).
TEST_F(UsbipRequests, BulkAndInterruptTransfers) {
    struct Case {
        const char* name;
        uint8_t endpoint;
        uint32_t length;
        uint32_t flags;
        uint8_t hubFlags;
        uint32_t pipeType;
    };
    uint32_t seqnum = 30;
    for (const Case& c :
         {Case{"bulk OUT of 512", 0x01, 512, 0, 0, 3},
          Case{"short not OK and iso asap", 0x01, 16, 3, 6, 3},
          Case{"short not OK", 0x01, 16, 1, 2, 3}, Case{"bulk IN", 0x82, 65536, 0, 0, 3},
          Case{"interrupt IN", 0x83, 8, 0, 0, 1}, Case{"bulk OUT of nothing", 0x01, 0, 0, 0, 3}}) {
        const bool out = (c.endpoint & 0x80) == 0;
        const auto data = pattern(out ? c.length : 0, seqnum);
        // The seqnum is bumped before use, so the first case is tagged 31. An IN sends no data but
        // still states its full length at 42.
        end->submit(transferCommand(++seqnum, c.endpoint, c.length, c.flags), data);
        const auto request = expectRequest(MSG_BULK_INT_REQUEST);
        const ProtocolMsg* m = request.msg.get();
        EXPECT_EQ(msgPayloadLength(m), 13 + data.size()) << c.name;
        EXPECT_EQ(msgU32(m, MSG_OFFSET_TRANSFER_TIMEOUT), 3000u) << c.name;
        EXPECT_EQ(msgTag(m), seqnum) << c.name;
        EXPECT_EQ(msgU32(m, 33), c.endpoint) << c.name;
        EXPECT_EQ(msgU8(m, 37), c.hubFlags) << c.name;
        EXPECT_EQ(msgU32(m, 38), c.pipeType) << c.name;
        EXPECT_EQ(msgU32(m, 42), c.length) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(msgBytes(m) + 46, msgBytes(m) + 46 + data.size()), data)
            << c.name;
    }
}

TEST_F(UsbipRequests, IsochronousTransfersOfTheActiveConfiguration) {
    // Endpoint 0x84 is usable only once configuration 2 is active; under configuration 1 it fails
    // with -EPIPE, as TransfersThatCannotBeTypedAreFailedAtOnce shows.
    selectConfiguration2();
    // IN on 0x84, 8 packets of 192 bytes; this hub (4.2) takes the second form.
    auto in = transferCommand(40, 0x84, 8 * 192, 2);
    in.numberOfPackets = 8;
    in.startFrame = 0x55;
    end->submit(in, {}, isoDescriptors(8, 192));
    auto request = expectRequest(MSG_ISO_REQUEST_V2);
    const ProtocolMsg* m = request.msg.get();
    // The request has 17 fixed bytes plus 12 per packet: 17 + 8 * 12 = 113. Isochronous requests
    // carry timeout 0, and the flags byte turns transfer flag 2 into 4. Offsets 38, 42 and 46 hold
    // the total length 1536, the start frame and the packet count.
    EXPECT_EQ(msgPayloadLength(m), 113u);
    EXPECT_EQ(msgU32(m, MSG_OFFSET_TRANSFER_TIMEOUT), 0u);
    EXPECT_EQ(msgU32(m, 33), 0x84u);
    EXPECT_EQ(msgU8(m, 37), 4u);
    EXPECT_EQ(msgU32(m, 38), 8u * 192);
    EXPECT_EQ(msgU32(m, 42), 0x55u);
    EXPECT_EQ(msgU32(m, 46), 8u);
    // Each packet entry is its length followed by a zeroed 64-bit field.
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(msgU32(m, 50 + 12 * i), 192u);
        EXPECT_EQ(msgU64(m, 54 + 12 * i), 0u);
    }

    // OUT on 0x06: the data follow the packet entries.
    auto out = transferCommand(41, 0x06, 3 * 100);
    out.numberOfPackets = 3;
    end->submit(out, pattern(300), isoDescriptors(3, 100));
    request = expectRequest(MSG_ISO_REQUEST_V2);
    m = request.msg.get();
    // Three entries of 12 bytes, then the 300 data bytes starting right after them at 50 + 36.
    EXPECT_EQ(msgPayloadLength(m), 17u + 36 + 300);
    EXPECT_EQ(0, std::memcmp(msgBytes(m) + 50 + 36, pattern(300).data(), 300));
}

// Some transfers have an endpoint kind that cannot be found in the active configuration, or a
// packet count on a bulk endpoint. They get -EPIPE straight back with their packet count echoed,
// and nothing is queued for the hub.
TEST_F(UsbipRequests, TransfersThatCannotBeTypedAreFailedAtOnce) {
    LogCapture log;
    struct Case {
        const char* name;
        uint8_t endpoint;
        uint32_t packets;
    };
    uint32_t seqnum = 50;
    for (const Case& c : {Case{"an endpoint the configuration lacks", 0x84, 0},
                          Case{"packets for a bulk endpoint", 0x82, 2},
                          Case{"an OUT endpoint of that number lacking", 0x03, 0}}) {
        auto command = transferCommand(++seqnum, c.endpoint, 64);
        command.numberOfPackets = c.packets;
        const bool out = (c.endpoint & 0x80) == 0;
        end->submit(command, pattern(out ? 64 : 0), isoDescriptors(c.packets, 32));
        const auto answer = expectAnswer(*end);
        EXPECT_EQ(answer.header.seqnum, seqnum) << c.name;
        EXPECT_EQ(answer.header.status, -EPIPE) << c.name;
        EXPECT_EQ(answer.header.actualLength, 0u) << c.name;
        EXPECT_EQ(answer.header.numberOfPackets, c.packets) << c.name;
    }
    EXPECT_EQ(hub.queued(), 0u);
    EXPECT_TRUE(log.contains(wxLOG_Info, "Unknown endpoint type for device 4, ep 4"));
}

// 0x01 is known in configuration 1 but not in 2, and 0x05 the other way round. A
// SET_CONFIGURATION(1) acked with -32 returns that status and leaves configuration 2 in force, so
// 0x05 still goes through.
TEST_F(UsbipRequests, SetConfigurationForgetsTheEndpointKindsOfTheOldOne) {
    end->submit(transferCommand(60, 0x01, 4), pattern(4));
    expectRequest(MSG_BULK_INT_REQUEST);  // known in configuration 1
    selectConfiguration2();
    end->submit(transferCommand(61, 0x01, 4), pattern(4));
    EXPECT_EQ(expectAnswer(*end).header.status, -EPIPE);
    end->submit(transferCommand(62, 0x05, 4), pattern(4));
    expectRequest(MSG_BULK_INT_REQUEST);
    // A failed SET_CONFIGURATION changes nothing.
    end->submit(controlCommand(63, 0, {0x00, 9, 1, 0, 0, 0, 0, 0}, 0));
    expectRequest(MSG_CONTROL_REQUEST);
    put(controlAck(63, kAddress, -32, 0));
    EXPECT_EQ(expectAnswer(*end).header.status, -32);
    end->submit(transferCommand(64, 0x05, 4), pattern(4));
    expectRequest(MSG_BULK_INT_REQUEST);
}

// Unlinking a pending transfer sends CANCEL_ENDPOINT for its endpoint, with tag 0. The unlink is
// answered at once with -ECONNRESET and the cancelled transfer's direction and endpoint number.
TEST_F(UsbipRequests, UnlinksOfPendingAndOfAnsweredTransfers) {
    end->submit(transferCommand(70, 0x82, 512));
    expectRequest(MSG_BULK_INT_REQUEST);
    end->unlink(71, 70);
    const auto cancel = expectRequest(MSG_CANCEL_ENDPOINT);
    EXPECT_EQ(msgTag(cancel.msg.get()), 0u);
    EXPECT_EQ(msgAddress(cancel.msg.get()), kAddress);
    EXPECT_EQ(msgPayloadLength(cancel.msg.get()), 4u);
    EXPECT_EQ(msgU32(cancel.msg.get(), 33), 0x82u);
    auto answer = expectAnswer(*end);
    EXPECT_EQ(answer.header.command, e2e::kUsbipRetUnlink);
    EXPECT_EQ(answer.header.seqnum, 71u);
    EXPECT_EQ(answer.header.status, -ECONNRESET);
    EXPECT_EQ(answer.header.direction, 1u);
    EXPECT_EQ(answer.header.ep, 2u);
    // The hub's late reply finds nothing; the next answer is the next transfer's.
    put(bulkAck(70, kAddress, 4, pattern(4)));
    end->submit(transferCommand(72, 0x83, 8));
    expectRequest(MSG_BULK_INT_REQUEST);
    put(bulkAck(72, kAddress, 4, pattern(4)));
    answer = expectAnswer(*end);
    EXPECT_EQ(answer.header.seqnum, 72u);

    // An unlink of a transfer already answered: status 0, nothing to the hub.
    end->unlink(73, 72);
    answer = expectAnswer(*end);
    EXPECT_EQ(answer.header.command, e2e::kUsbipRetUnlink);
    EXPECT_EQ(answer.header.seqnum, 73u);
    EXPECT_EQ(answer.header.status, 0);
    EXPECT_EQ(hub.queued(), 0u);
}

// A command of unknown type, written as a bare header, is logged and skipped; the stream stays
// aligned, so the next command still reaches the hub.
TEST_F(UsbipRequests, UnknownCommandsAreSkipped) {
    LogCapture log;
    e2e::UsbipHeader odd;
    odd.command = 7;
    odd.seqnum = 80;
    const auto bytes = odd.encode();
    end->writeRaw(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    end->submit(transferCommand(81, 0x83, 8));
    EXPECT_EQ(msgTag(expectRequest(MSG_BULK_INT_REQUEST).msg.get()), 81u);
    EXPECT_TRUE(log.contains(wxLOG_Error, "Unknown usbip header.base.command 7 "));
}

// A devid other than the attached device's gets -ENODEV, and nothing reaches the hub.
TEST_F(UsbipRequests, ACommandNamingAnotherDeviceIsFailed) {
    auto command = transferCommand(85, 0x83, 8);
    command.devid = 200;
    end->submit(command);
    EXPECT_EQ(expectAnswer(*end).header.status, -ENODEV);
    EXPECT_EQ(hub.queued(), 0u);
}

// 0xffffffff packets is read as no packets: the request is a plain 13-byte interrupt request with
// no entries.
TEST_F(UsbipRequests, PacketCountsThatMeanNone) {
    auto command = transferCommand(90, 0x83, 8);
    command.numberOfPackets = 0xffffffffu;
    end->submit(command);
    const auto request = expectRequest(MSG_BULK_INT_REQUEST);
    EXPECT_EQ(msgPayloadLength(request.msg.get()), 13u);
}

// MAX_TRANSFER_LENGTH itself is accepted both ways: as the length field of an IN, and as 13 + that
// many bytes of OUT payload.
TEST_F(UsbipRequests, TheLargestTransferIsTaken) {
    const uint32_t largest = UsbipRequestTranslator::MAX_TRANSFER_LENGTH;
    end->submit(transferCommand(95, 0x82, largest));
    EXPECT_EQ(msgU32(expectRequest(MSG_BULK_INT_REQUEST).msg.get(), 42), largest);
    end->submit(transferCommand(96, 0x01, largest), pattern(largest));
    EXPECT_EQ(msgPayloadLength(expectRequest(MSG_BULK_INT_REQUEST).msg.get()), 13 + largest);
}

// Each case uses a fresh pair of devices (addresses 2 and 3, then 4 and 5, and so on). The
// victim's out-of-bounds command closes its own stream, while the bystander's next request still
// reaches the hub with its own address. The cases are a 4 GiB length, one byte above
// MAX_TRANSFER_LENGTH, 5000 packets and 0xfffffffe packets.
TEST_F(DriverFixture, LengthsBeyondTheBoundsCloseOnlyThatDevicesStream) {
    LogCapture log;
    ASSERT_TRUE(startDriver("6.1.0", FakeKernel::Layout{true, 1, 8, 0}));
    struct Case {
        const char* name;
        uint32_t length;
        uint32_t packets;
    };
    uint32_t address = 1;
    for (const Case& c :
         {Case{"length of 4 GiB", 0xffffffffu, 0},
          Case{"one byte too many", UsbipRequestTranslator::MAX_TRANSFER_LENGTH + 1, 0},
          Case{"too many packets", 64, 5000}, Case{"packets near 2^32", 64, 0xfffffffeu}}) {
        const auto victim = attach(++address);
        const auto bystander = attach(++address);
        ASSERT_TRUE(victim && bystander) << c.name;
        auto command = transferCommand(1, 0x84, c.length);
        command.numberOfPackets = c.packets;
        victim->submit(command);
        EXPECT_TRUE(victim->waitForEnd()) << c.name;
        bystander->submit(transferCommand(2, 0x83, 8));
        EXPECT_EQ(msgAddress(expectRequest(MSG_BULK_INT_REQUEST).msg.get()), address) << c.name;
    }
    EXPECT_TRUE(log.contains(wxLOG_Error, "beyond the bounds; closing its stream"));
}
