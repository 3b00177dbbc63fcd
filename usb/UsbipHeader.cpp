/*
 * Converts a USB/IP command header between its big-endian wire bytes and host-order words plus the
 * raw setup bytes, and reads fields out of them.
 */
#include "usb/UsbipHeader.h"

#include "usb/BigEndian.h"

// bytes must hold USBIP_HEADER_SIZE readable bytes.
UsbipHeader UsbipHeader::decode(const uint8_t* bytes) {
    UsbipHeader header;
    for (size_t i = 0; i < WORD_COUNT; ++i)
        header.words[i] = readBE32(bytes + 4 * i);
    // Setup bytes are copied unchanged, in USB's little-endian order.
    for (size_t i = 0; i < header.setup.size(); ++i)
        header.setup[i] = bytes[4 * WORD_COUNT + i];
    return header;
}

std::array<uint8_t, USBIP_HEADER_SIZE> UsbipHeader::encode() const {
    std::array<uint8_t, USBIP_HEADER_SIZE> bytes{};
    for (size_t i = 0; i < WORD_COUNT; ++i)
        writeBE32(bytes.data() + 4 * i, words[i]);
    for (size_t i = 0; i < setup.size(); ++i)
        bytes[4 * WORD_COUNT + i] = setup[i];
    return bytes;
}

uint32_t UsbipHeader::isoPacketCount() const {
    const uint32_t n = words[NUMBER_OF_PACKETS];
    // A count of all ones reads as no packets.
    return n == 0xffffffffu ? 0 : n;
}

uint8_t UsbipHeader::endpointAddress() const {
    // Direction 1 with endpoint 2 gives 0x82.
    return static_cast<uint8_t>((direction() << 7) | ep());
}

uint16_t UsbipHeader::wValue() const {
    // Little-endian, like every setup field: bytes 0x34 and 0x12 give 0x1234.
    return static_cast<uint16_t>(setup[2] | setup[3] << 8);
}

uint16_t UsbipHeader::wIndex() const {
    return static_cast<uint16_t>(setup[4] | setup[5] << 8);
}

uint16_t UsbipHeader::wLength() const {
    return static_cast<uint16_t>(setup[6] | setup[7] << 8);
}
