#pragma once
// The fixed 48-byte header of every USB/IP command and reply on the socket
// that vhci_hcd is given: five basic words (command, seqnum, devid,
// direction, ep) and five more whose meaning depends on the command, then
// 8 bytes that are the setup packet of a CMD_SUBMIT and zero otherwise.
// Every word is a big-endian 32-bit number; the setup bytes travel as the
// USB setup packet itself.

#include <array>
#include <cstddef>
#include <cstdint>

namespace e2e {

constexpr size_t kUsbipHeaderSize = 48;
constexpr size_t kUsbipIsoDescriptorSize = 16;

constexpr uint32_t kUsbipCmdSubmit = 1;
constexpr uint32_t kUsbipCmdUnlink = 2;
constexpr uint32_t kUsbipRetSubmit = 3;
constexpr uint32_t kUsbipRetUnlink = 4;

constexpr uint32_t kUsbipDirOut = 0;
constexpr uint32_t kUsbipDirIn = 1;

// URB transfer flags the kernel passes along in CMD_SUBMIT.
constexpr uint32_t kUrbShortNotOk = 0x0001;

struct UsbipHeader {
    uint32_t command = 0;
    uint32_t seqnum = 0;
    uint32_t devid = 0;
    uint32_t direction = 0;
    uint32_t ep = 0;

    // CMD_SUBMIT
    uint32_t transferFlags = 0;
    uint32_t transferBufferLength = 0;
    uint32_t interval = 0;
    std::array<uint8_t, 8> setup{};

    // CMD_SUBMIT and RET_SUBMIT
    uint32_t startFrame = 0;
    uint32_t numberOfPackets = 0;

    // RET_SUBMIT and RET_UNLINK
    int32_t status = 0;
    // RET_SUBMIT
    uint32_t actualLength = 0;
    uint32_t errorCount = 0;

    // CMD_UNLINK: the seqnum of the CMD_SUBMIT to cancel.
    uint32_t unlinkSeqnum = 0;

    // Lays the fields of this header's command out; fields that the command
    // does not carry are written as zeros.
    std::array<uint8_t, kUsbipHeaderSize> encode() const;
    // Reads the fields that the header's command carries; the others stay 0.
    // An unknown command yields only the basic words.
    static UsbipHeader decode(const uint8_t* bytes);
};

}  // namespace e2e
