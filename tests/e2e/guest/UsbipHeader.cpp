/*
 * Converts the 48-byte USB/IP header to and from its fields. putWord and getWord treat the header
 * as twelve 32-bit words, word n at byte 4n, most significant byte first, and encode and decode
 * share one layout, so a header encoded and decoded again keeps every field its command carries.
 * Words 0 to 4 are common to all commands, word 5 onward depends on the command, and bytes 40 to
 * 47 hold the setup packet, copied as is.
 */
#include "tests/e2e/guest/UsbipHeader.h"

#include <algorithm>

namespace e2e {

namespace {

// Writes v most significant byte first: putWord(b, 1, 0x01020304) stores 01 02 03 04 at bytes 4 to
// 7.
void putWord(uint8_t* out, size_t word, uint32_t v) {
    uint8_t* p = out + 4 * word;
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t getWord(const uint8_t* in, size_t word) {
    const uint8_t* p = in + 4 * word;
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

}  // namespace

std::array<uint8_t, kUsbipHeaderSize> UsbipHeader::encode() const {
    // Zero-initialised, so words a command does not set, and the setup bytes of anything but
    // CMD_SUBMIT, go out as zeros.
    std::array<uint8_t, kUsbipHeaderSize> out{};
    uint8_t* b = out.data();
    putWord(b, 0, command);
    putWord(b, 1, seqnum);
    putWord(b, 2, devid);
    putWord(b, 3, direction);
    putWord(b, 4, ep);
    switch (command) {
        case kUsbipCmdSubmit:
            putWord(b, 5, transferFlags);
            putWord(b, 6, transferBufferLength);
            putWord(b, 7, startFrame);
            putWord(b, 8, numberOfPackets);
            putWord(b, 9, interval);
            std::copy(setup.begin(), setup.end(), b + 40);
            break;
        case kUsbipRetSubmit:
            // status travels as its 32-bit two's-complement pattern: -1 goes out as ff ff ff ff,
            // and decode turns it back into -1.
            putWord(b, 5, static_cast<uint32_t>(status));
            putWord(b, 6, actualLength);
            putWord(b, 7, startFrame);
            putWord(b, 8, numberOfPackets);
            putWord(b, 9, errorCount);
            break;
        case kUsbipCmdUnlink:
            putWord(b, 5, unlinkSeqnum);
            break;
        case kUsbipRetUnlink:
            putWord(b, 5, static_cast<uint32_t>(status));
            break;
        default:
            break;
    }
    return out;
}

// The caller must pass at least kUsbipHeaderSize readable bytes, since a CMD_SUBMIT is read up to
// byte 47.
UsbipHeader UsbipHeader::decode(const uint8_t* b) {
    UsbipHeader h;
    h.command = getWord(b, 0);
    h.seqnum = getWord(b, 1);
    h.devid = getWord(b, 2);
    h.direction = getWord(b, 3);
    h.ep = getWord(b, 4);
    switch (h.command) {
        case kUsbipCmdSubmit:
            h.transferFlags = getWord(b, 5);
            h.transferBufferLength = getWord(b, 6);
            h.startFrame = getWord(b, 7);
            h.numberOfPackets = getWord(b, 8);
            h.interval = getWord(b, 9);
            std::copy(b + 40, b + 48, h.setup.begin());
            break;
        case kUsbipRetSubmit:
            h.status = static_cast<int32_t>(getWord(b, 5));
            h.actualLength = getWord(b, 6);
            h.startFrame = getWord(b, 7);
            h.numberOfPackets = getWord(b, 8);
            h.errorCount = getWord(b, 9);
            break;
        case kUsbipCmdUnlink:
            h.unlinkSeqnum = getWord(b, 5);
            break;
        case kUsbipRetUnlink:
            h.status = static_cast<int32_t>(getWord(b, 5));
            break;
        default:
            break;
    }
    return h;
}

}  // namespace e2e
