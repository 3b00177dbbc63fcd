/*
 * Writes a file by creating a uniquely named temporary file beside the target, filling it, syncing
 * it and renaming it over the target, so the target is either the old file or the whole new one.
 * The process id and the atomic counter keep the temporary names of concurrent processes and
 * threads apart.
 */
#include "hub/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::atomic<unsigned> temporaryCounter{0};

bool writeWhole(int fd, const std::string& contents) {
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t r = ::write(fd, contents.data() + done, contents.size() - done);
        // An interrupted write is retried. A write of zero bytes counts as a failure, so the loop
        // cannot spin.
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

Status writeFileAtomically(const std::string& path, const std::string& contents, mode_t mode) {
    std::string temporary;
    int fd = -1;
    // Up to 16 names are tried. Only EEXIST moves on to the next counter value; any other open
    // error stops at once and is reported.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = path + ".tmp-" + std::to_string(getpid()) + "-" +
                    std::to_string(temporaryCounter.fetch_add(1));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return Failure(wxString::FromUTF8(std::strerror(errno)));
    // The umask may only narrow the mode; make it exact.
    bool ok = fchmod(fd, mode) == 0 && writeWhole(fd, contents) && fsync(fd) == 0;
    // errno is saved before close, so a later successful call cannot overwrite the failing step's
    // code. The first failure's code is the one returned.
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return Failure(wxString::FromUTF8(std::strerror(savedErrno)));
    }
    return Status();
}
