/*
 * Loops write() over the unwritten tail, retrying on EINTR and giving up on any other error or on
 * a zero-byte write.
 */
#include "core/WriteAll.h"

#include <unistd.h>

#include <cerrno>

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
