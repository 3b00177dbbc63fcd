#pragma once
// One answer for the kernel on a device's USB/IP stream, written as one
// piece: the 48-byte header, then data that stays in the hub message it came
// in (no copy), then trailing bytes (isochronous packet descriptors).

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "hub/ProtocolMsg.h"
#include "usb/UsbipHeader.h"

struct UsbipOutput {
    // What it is, for log records: "RET_SUBMIT", "RET_UNLINK", ...
    const char* what = "RET_SUBMIT";
    std::array<uint8_t, USBIP_HEADER_SIZE> header{};
    // The hub message the data ranges lie in; kept until written.
    ProtocolMsgPtr source;
    // (offset, length) pairs within source, written in order.
    std::vector<std::pair<size_t, size_t>> dataRanges;
    std::vector<uint8_t> trailer;

    // Bytes after the header.
    uint64_t bodySize() const;
};
