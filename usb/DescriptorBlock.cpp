/*
 * Looks an endpoint's transfer type up in a copied descriptor block. It first hops from
 * configuration to configuration by their wTotalLength, then walks the chosen one descriptor by
 * descriptor by bLength.
 */
#include "usb/DescriptorBlock.h"

#include <algorithm>

namespace {

constexpr uint8_t DESCRIPTOR_ENDPOINT = 5;
constexpr size_t CONFIGURATION_DESCRIPTOR_SIZE = 9;
constexpr size_t ENDPOINT_FIELDS = 4;  // bLength, type, bEndpointAddress, bmAttributes

PipeType pipeTypeOf(uint8_t bmAttributes) {
    // The low two bits of bmAttributes give the kind: 1 is isochronous, 2 is bulk, and any other
    // value gives interrupt.
    switch (bmAttributes & 3) {
        case 1:
            return PIPE_ISOCHRONOUS;
        case 2:
            return PIPE_BULK;
        default:
            return PIPE_INTERRUPT;
    }
}

}  // namespace

DescriptorBlock::DescriptorBlock(const uint8_t* bytes, size_t size) {
    // The vector already holds SIZE zeros, so a short input leaves zeros behind the copied bytes.
    std::copy(bytes, bytes + std::min(size, SIZE), bytes_.begin());
}

PipeType DescriptorBlock::findEndpointTypeInDescriptors(uint8_t configurationValue,
                                                        uint8_t endpointAddress) const {
    const uint8_t* b = bytes_.data();
    // Find the configuration; every offset below stays within SIZE.
    size_t start = DEVICE_DESCRIPTOR_SIZE;
    size_t total = 0;
    for (;;) {
        if (start + CONFIGURATION_DESCRIPTOR_SIZE > SIZE)
            return PIPE_NOT_FOUND;
        // wTotalLength is little-endian at offsets 2 and 3: the bytes 0x20 0x00 give 32.
        total = static_cast<size_t>(b[start + 2] | b[start + 3] << 8);
        if (total < CONFIGURATION_DESCRIPTOR_SIZE || start + total > SIZE)
            return PIPE_NOT_FOUND;
        // Offset 5 of a configuration descriptor is bConfigurationValue.
        if (b[start + 5] == configurationValue)
            break;
        start += total;
    }
    // Walk its descriptors; one that would reach past the configuration ends
    // the walk.
    const size_t end = start + total;
    for (size_t at = start + CONFIGURATION_DESCRIPTOR_SIZE; at + 2 <= end;) {
        const size_t length = b[at];
        // A length under 2 would not move the walk forward.
        if (length < 2 || at + length > end)
            return PIPE_NOT_FOUND;
        if (b[at + 1] == DESCRIPTOR_ENDPOINT && length >= ENDPOINT_FIELDS &&
            b[at + 2] == endpointAddress)
            return pipeTypeOf(b[at + 3]);
        at += length;
    }
    return PIPE_NOT_FOUND;
}
