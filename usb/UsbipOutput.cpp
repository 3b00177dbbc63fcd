/*
 * Gets the body size by adding the trailer's bytes to each data range's length.
 */
#include "usb/UsbipOutput.h"

uint64_t UsbipOutput::bodySize() const {
    uint64_t size = trailer.size();
    for (const auto& range : dataRanges)
        size += range.second;
    return size;
}
