/*
 * Blocking loops that go on after short transfers and fail on an error or on end of stream.
 */
#include "bench/urb/SocketIo.h"

#include <unistd.h>

namespace urb_bench {

// A read of 0 means the peer ended the stream. It counts as a failure even if some bytes were
// already read.
bool readAll(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Example: parts of 100 and 50 bytes with writev returning 120. The first part is stepped over,
// leaving written at 20. The second part then points 20 bytes in, with 30 left. A zero-length part
// is stepped over with no write of its own.
bool writeAll(int fd, iovec* parts, int count) {
    while (count > 0) {
        const ssize_t n = ::writev(fd, parts, count);
        if (n <= 0)
            return false;
        // Step over what went out; a part written in half is resumed.
        size_t written = static_cast<size_t>(n);
        while (count > 0 && written >= parts->iov_len) {
            written -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<uint8_t*>(parts->iov_base) + written;
            parts->iov_len -= written;
        }
    }
    return true;
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    // The const_cast is only there to fit iovec; writev reads from the buffer and does not write
    // to it.
    iovec part{const_cast<uint8_t*>(data), size};
    return writeAll(fd, &part, 1);
}

}  // namespace urb_bench
