#pragma once
// The 8-byte frame header in front of every message on the hub stream.

#include <cstddef>
#include <cstdint>

#include "hub/LittleEndian.h"

struct TransportHeader {
    static constexpr size_t SIZE = 8;

    // 0: the body is the message itself; otherwise the length of the raw LZ4
    // block that forms the body.
    uint32_t compressedSize = 0;
    // The message's length: 33 + its payloadLength.
    uint32_t uncompressedSize = 0;

    // Bytes of body that follow the header on the stream.
    uint32_t bodySize() const { return compressedSize != 0 ? compressedSize : uncompressedSize; }

    static TransportHeader read(const uint8_t* p) {
        TransportHeader h;
        h.compressedSize = readLE32(p);
        h.uncompressedSize = readLE32(p + 4);
        return h;
    }

    void write(uint8_t* p) const {
        writeLE32(p, compressedSize);
        writeLE32(p + 4, uncompressedSize);
    }
};
