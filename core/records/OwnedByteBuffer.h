#pragma once
// The byte buffer of a record that owns one (the hub administration package,
// enciphered requests and answers): a copy of the record gets a buffer of its
// own with the same bytes, and the buffer lives exactly as long as its record.

#include <cstddef>
#include <cstdint>
#include <vector>

class OwnedByteBuffer {
public:
    const uint8_t* data() const { return data_.data(); }
    uint32_t size() const { return static_cast<uint32_t>(data_.size()); }
    // What the buffer holds, for the bus's byte bound (core/Bus.h).
    size_t heldBytes() const { return data_.size(); }
    void setData(const uint8_t* bytes, uint32_t size) {
        data_.assign(bytes, bytes ? bytes + size : bytes);
    }

private:
    std::vector<uint8_t> data_;
};
