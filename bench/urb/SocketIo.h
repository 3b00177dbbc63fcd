#pragma once
// Whole reads and writes on a blocking stream socket for the bench's two
// ends of a device's USB/IP stream: each goes on after short transfers and
// fails only when the stream fails or ends.

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

namespace urb_bench {

bool readAll(int fd, uint8_t* data, size_t size);
// Writes every part in order; `parts` is used up (changed) on the way.
bool writeAll(int fd, iovec* parts, int count);
bool writeAll(int fd, const uint8_t* data, size_t size);

}  // namespace urb_bench
