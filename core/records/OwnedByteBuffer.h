#pragma once
// The byte buffer of a record that owns one (the hub administration package,
// enciphered requests and answers): a copy of the record gets a buffer of its
// own with the same bytes, and the buffer lives exactly as long as its record.
// A large buffer goes back to the system as soon as its record goes
// (LargeBlock).

#include <cstddef>
#include <cstdint>

#include "core/records/LargeBlock.h"

class OwnedByteBuffer {
public:
    const uint8_t* data() const { return data_.data(); }
    uint32_t size() const { return static_cast<uint32_t>(data_.size()); }
    // What the buffer holds, for the bus's byte bound (core/Bus.h).
    size_t heldBytes() const { return data_.size(); }
    void setData(const uint8_t* bytes, uint32_t size) { data_ = LargeBlock(bytes, size); }

private:
    LargeBlock data_;
};
