#pragma once
// The 48-byte header of USB/IP, the protocol the kernel's vhci_hcd speaks on
// the socket it is given for a device: ten big-endian 32-bit words and eight
// bytes that carry the USB setup packet of a CMD_SUBMIT (zero otherwise).
// The first five words are the same for every command (command, seqnum,
// devid, direction, ep); the meaning of the next five depends on it. Held
// here in host order, the setup bytes as they travel.

#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t USBIP_HEADER_SIZE = 48;
constexpr size_t USBIP_ISO_DESCRIPTOR_SIZE = 16;

enum UsbipCommandCode : uint32_t {
    USBIP_CMD_SUBMIT = 1,
    USBIP_CMD_UNLINK = 2,
    USBIP_RET_SUBMIT = 3,
    USBIP_RET_UNLINK = 4,
};

enum UsbipDirection : uint32_t { USBIP_DIR_OUT = 0, USBIP_DIR_IN = 1 };

struct UsbipHeader {
    // Word positions.
    enum Word : size_t {
        COMMAND,
        SEQNUM,
        DEVID,
        DIRECTION,
        EP,
        // CMD_SUBMIT: transfer_flags; CMD_UNLINK: the seqnum to unlink;
        // RET_SUBMIT, RET_UNLINK: status
        FLAGS_OR_STATUS,
        // CMD_SUBMIT: transfer_buffer_length; RET_SUBMIT: actual_length
        LENGTH,
        START_FRAME,
        NUMBER_OF_PACKETS,
        // CMD_SUBMIT: interval; RET_SUBMIT: error_count
        INTERVAL_OR_ERRORS,
        WORD_COUNT
    };

    std::array<uint32_t, WORD_COUNT> words{};
    std::array<uint8_t, 8> setup{};

    static UsbipHeader decode(const uint8_t* bytes);
    std::array<uint8_t, USBIP_HEADER_SIZE> encode() const;

    uint32_t command() const { return words[COMMAND]; }
    uint32_t seqnum() const { return words[SEQNUM]; }
    uint32_t devid() const { return words[DEVID]; }
    uint32_t direction() const { return words[DIRECTION]; }
    uint32_t ep() const { return words[EP]; }
    uint32_t transferFlags() const { return words[FLAGS_OR_STATUS]; }
    uint32_t unlinkSeqnum() const { return words[FLAGS_OR_STATUS]; }
    uint32_t transferBufferLength() const { return words[LENGTH]; }
    uint32_t startFrame() const { return words[START_FRAME]; }
    // Both 0 and 0xffffffff mean "not isochronous": kernels mark a transfer
    // without packets either way.
    uint32_t isoPacketCount() const;

    bool isOut() const { return direction() == USBIP_DIR_OUT; }
    // The USB endpoint address: the direction in bit 7, the number below.
    uint8_t endpointAddress() const;

    // The setup packet's fields (wValue, wIndex, wLength are little-endian).
    uint8_t bmRequestType() const { return setup[0]; }
    uint8_t bRequest() const { return setup[1]; }
    uint16_t wValue() const;
    uint16_t wIndex() const;
    uint16_t wLength() const;
};
