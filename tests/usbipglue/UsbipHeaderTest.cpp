/*
 * Checks UsbipHeader's encoding to and decoding from its 48-byte wire form. Each field is a
 * big-endian 32-bit word. The first five words are shared by all commands: command, seqnum, devid,
 * direction and ep. The words after them depend on the command, and a submit's setup bytes are
 * copied in order into bytes 40 to 47. The tests pin exact byte positions and check that decode
 * restores what encode wrote.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/e2e/guest/UsbipHeader.h"

using e2e::UsbipHeader;

namespace {

// Copies the array into a vector so EXPECT_EQ can compare it with the expected byte list.
std::vector<uint8_t> bytes(const std::array<uint8_t, 48>& a) {
    return {a.begin(), a.end()};
}

// The expected words are command 1, seqnum, devid, direction 1, ep 0, flags 0x200, length 18 and
// three zero words, followed by the setup bytes unchanged.
TEST(UsbipHeader, CmdSubmitLayoutIsBigEndianWithSetupAsIs) {
    UsbipHeader h;
    h.command = e2e::kUsbipCmdSubmit;
    h.seqnum = 0x01020304;
    h.devid = 0x00010002;
    h.direction = e2e::kUsbipDirIn;
    h.ep = 0;
    h.transferFlags = 0x200;
    h.transferBufferLength = 18;
    h.startFrame = 0;
    h.numberOfPackets = 0;
    h.interval = 0;
    h.setup = {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x12, 0x00};
    // clang-format off
    const std::vector<uint8_t> expected = {
        0, 0, 0, 1,    1, 2, 3, 4,    0, 1, 0, 2,    0, 0, 0, 1,    0, 0, 0, 0,
        0, 0, 2, 0,    0, 0, 0, 18,   0, 0, 0, 0,    0, 0, 0, 0,    0, 0, 0, 0,
        0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x12, 0x00};
    // clang-format on
    EXPECT_EQ(bytes(h.encode()), expected);

    const UsbipHeader back = UsbipHeader::decode(expected.data());
    EXPECT_EQ(back.command, e2e::kUsbipCmdSubmit);
    EXPECT_EQ(back.seqnum, 0x01020304u);
    EXPECT_EQ(back.devid, 0x00010002u);
    EXPECT_EQ(back.direction, 1u);
    EXPECT_EQ(back.transferFlags, 0x200u);
    EXPECT_EQ(back.transferBufferLength, 18u);
    EXPECT_EQ(back.setup, h.setup);
}

// Status -32 is written in two's complement as ff ff ff e0 at bytes 20 to 23, and 513 as 00 00 02
// 01 at bytes 24 to 27. The error count lands in the word ending at byte 39, and bytes 40 to 47
// stay zero.
TEST(UsbipHeader, RetSubmitCarriesSignedStatusAndLengths) {
    UsbipHeader h;
    h.command = e2e::kUsbipRetSubmit;
    h.seqnum = 9;
    h.status = -32;
    h.actualLength = 513;
    h.errorCount = 2;
    const auto raw = h.encode();
    EXPECT_EQ(raw[3], 3);
    EXPECT_EQ((std::vector<uint8_t>(raw.begin() + 20, raw.begin() + 28)),
              (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xe0, 0, 0, 2, 1}));
    EXPECT_EQ(raw[39], 2);
    for (size_t i = 40; i < 48; ++i)
        EXPECT_EQ(raw[i], 0) << i;
    const UsbipHeader back = UsbipHeader::decode(raw.data());
    EXPECT_EQ(back.status, -32);
    EXPECT_EQ(back.actualLength, 513u);
    EXPECT_EQ(back.errorCount, 2u);
}

// The target seqnum takes the word at bytes 20 to 23, and everything after it is zero.
TEST(UsbipHeader, UnlinkCommandAndReply) {
    UsbipHeader cmd;
    cmd.command = e2e::kUsbipCmdUnlink;
    cmd.seqnum = 11;
    cmd.unlinkSeqnum = 7;
    const auto raw = cmd.encode();
    EXPECT_EQ(raw[23], 7);
    for (size_t i = 24; i < 48; ++i)
        EXPECT_EQ(raw[i], 0) << i;
    EXPECT_EQ(UsbipHeader::decode(raw.data()).unlinkSeqnum, 7u);

    UsbipHeader ret;
    ret.command = e2e::kUsbipRetUnlink;
    ret.seqnum = 11;
    ret.status = -104;
    const UsbipHeader back = UsbipHeader::decode(ret.encode().data());
    EXPECT_EQ(back.command, e2e::kUsbipRetUnlink);
    EXPECT_EQ(back.status, -104);
}

// Fields set on the struct that RET_UNLINK does not use, such as a transfer length or setup bytes,
// are left out, so bytes 24 to 47 stay zero.
TEST(UsbipHeader, FieldsOfOtherCommandsAreNotWritten) {
    UsbipHeader h;
    h.command = e2e::kUsbipRetUnlink;
    h.transferBufferLength = 99;
    h.setup = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto raw = h.encode();
    for (size_t i = 24; i < 48; ++i)
        EXPECT_EQ(raw[i], 0) << i;
}

}  // namespace
