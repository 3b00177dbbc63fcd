#pragma once
// An owned block of bytes that a hub can make large (its administration
// package, up to megabytes). A block of kLargeBlockBytes or more is mapped
// from the system for itself and given back to it when the block goes, so
// its pages leave the process at once. From the C library's heap they would
// not: once a large block has been freed, the library serves blocks of that
// size from its heaps, where one small block still in use keeps megabytes of
// freed ones in the process (300 ignored packages of 8 MB left the window
// 1.27 GB larger). Smaller blocks come from the heap as usual. A copy has
// bytes of its own.

#include <cstddef>
#include <cstdint>

// Blocks of this size and more are mapped for themselves.
constexpr std::size_t kLargeBlockBytes = 256 * 1024;

class LargeBlock {
public:
    LargeBlock() = default;
    // A copy of `size` bytes at `bytes`. Throws std::bad_alloc when the
    // system has no room.
    LargeBlock(const uint8_t* bytes, std::size_t size);
    LargeBlock(const LargeBlock& other);
    LargeBlock& operator=(const LargeBlock& other);
    LargeBlock(LargeBlock&& other) noexcept;
    LargeBlock& operator=(LargeBlock&& other) noexcept;
    ~LargeBlock();

    const uint8_t* data() const { return bytes_; }
    std::size_t size() const { return size_; }

    // The bytes of the mapped blocks that exist now, in the whole process.
    static std::size_t mappedBytes() noexcept;

private:
    void release() noexcept;

    uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
};
