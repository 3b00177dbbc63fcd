#pragma once
// A byte buffer reused from one message to the next: it grows to exactly the
// size a message needs (without keeping its old contents) and shrinks only
// when asked, so steady traffic allocates nothing.

#include <cstddef>
#include <cstdint>
#include <memory>

class GrowableBuffer {
public:
    GrowableBuffer() = default;
    GrowableBuffer(const GrowableBuffer&) = delete;
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;

    // Room for at least `size` bytes; false when memory is short (the buffer
    // is then empty).
    bool reserve(size_t size) {
        if (size <= size_)
            return true;
        data_.reset();
        size_ = 0;
        data_.reset(new (std::nothrow) uint8_t[size]);
        if (!data_)
            return false;
        size_ = size;
        return true;
    }

    void release() {
        data_.reset();
        size_ = 0;
    }

    // Lets a buffer larger than `keep` go: what one large message needed
    // is not held for the rest of the link.
    void shrinkTo(size_t keep) {
        if (size_ > keep)
            release();
    }

    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};
