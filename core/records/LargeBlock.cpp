/*
 * Gives each block bytes of its own: allocateBlock takes them from the heap below kLargeBlockBytes
 * and maps them from the system at or above it. release hands them back the same way, choosing by
 * size_, so size_ must always be the size bytes_ was obtained with. The atomic counter adds and
 * subtracts every mapped block's size.
 */
#include "core/records/LargeBlock.h"

#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace {

std::atomic<std::size_t> mapped{0};

uint8_t* allocateBlock(std::size_t size) {
    if (size < kLargeBlockBytes)
        return static_cast<uint8_t*>(::operator new(size));
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    mapped += size;
    return static_cast<uint8_t*>(block);
}

}  // namespace

LargeBlock::LargeBlock(const uint8_t* bytes, std::size_t size) {
    // A null or empty source leaves the empty block, with nothing allocated.
    if (!bytes || size == 0)
        return;
    bytes_ = allocateBlock(size);
    size_ = size;
    std::memcpy(bytes_, bytes, size);
}

LargeBlock::LargeBlock(const LargeBlock& other) : LargeBlock(other.bytes_, other.size_) {}

LargeBlock& LargeBlock::operator=(const LargeBlock& other) {
    // Copies into a temporary and moves it in, so a failed allocation throws before this block has
    // changed.
    if (this != &other)
        *this = LargeBlock(other);
    return *this;
}

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
    if (this != &other) {
        release();
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

LargeBlock::~LargeBlock() {
    release();
}

void LargeBlock::release() noexcept {
    if (!bytes_)
        return;
    if (size_ < kLargeBlockBytes) {
        ::operator delete(bytes_);
    } else {
        munmap(bytes_, size_);
        mapped -= size_;
    }
    bytes_ = nullptr;
    size_ = 0;
}

std::size_t LargeBlock::mappedBytes() noexcept {
    return mapped.load();
}
