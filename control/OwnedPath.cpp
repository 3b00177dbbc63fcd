#include "control/OwnedPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool ownedBySelf(const struct stat& st) {
    return st.st_uid == geteuid();
}

bool sameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

OwnedPath::Result OwnedPath::prepareFifo(const std::string& path, UniqueFd* fd, int* err) {
    // mkfifo never follows a symbolic link: a link at the path is EEXIST.
    if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) {
        *err = errno;
        return Result::Failed;
    }
    struct stat seen;
    if (lstat(path.c_str(), &seen) != 0) {
        *err = errno;
        return Result::Failed;
    }
    if (!S_ISFIFO(seen.st_mode) || !ownedBySelf(seen))
        return Result::Refused;

    UniqueFd opened(open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid()) {
        *err = errno;
        return errno == ELOOP ? Result::Refused : Result::Failed;
    }
    struct stat st;
    if (fstat(opened.get(), &st) != 0) {
        *err = errno;
        return Result::Failed;
    }
    // Checked again on the open descriptor: the path may have changed hands.
    if (!S_ISFIFO(st.st_mode) || !ownedBySelf(st) || !sameEntry(st, seen)) {
        return Result::Refused;
    }
    // The mode is set on the descriptor, whatever the umask or an earlier run left.
    if ((st.st_mode & 07777) != 0600 && fchmod(opened.get(), 0600) != 0) {
        *err = errno;
        return Result::Failed;
    }
    remember(path, st.st_dev, st.st_ino, false);
    *fd = std::move(opened);
    return Result::Ready;
}

OwnedPath::Result OwnedPath::prepareFolder(const std::string& path, int* err) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *err = errno;
        return Result::Failed;
    }
    UniqueFd opened(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid()) {
        *err = errno;
        // A link, or something that is not a folder.
        return (errno == ELOOP || errno == ENOTDIR) ? Result::Refused : Result::Failed;
    }
    struct stat st;
    if (fstat(opened.get(), &st) != 0) {
        *err = errno;
        return Result::Failed;
    }
    if (!S_ISDIR(st.st_mode) || !ownedBySelf(st))
        return Result::Refused;
    if ((st.st_mode & 07777) != 0700 && fchmod(opened.get(), 0700) != 0) {
        *err = errno;
        return Result::Failed;
    }
    remember(path, st.st_dev, st.st_ino, true);
    return Result::Ready;
}

OwnedPath::Result OwnedPath::clearStaleSocket(const std::string& path, int* err) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return Result::Ready;
        *err = errno;
        return Result::Failed;
    }
    if (!S_ISSOCK(st.st_mode) || !ownedBySelf(st))
        return Result::Refused;
    if (unlink(path.c_str()) != 0) {
        *err = errno;
        return Result::Failed;
    }
    return Result::Ready;
}

OwnedPath::Result OwnedPath::adoptSocket(const std::string& path, int* err) {
    // The folder is ours and 0700, so nobody else can have put a link here.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || chmod(path.c_str(), 0600) != 0) {
        *err = errno;
        return Result::Failed;
    }
    remember(path, st.st_dev, st.st_ino, false);
    return Result::Ready;
}

void OwnedPath::remember(const std::string& path, dev_t device, ino_t inode, bool folder) {
    path_ = path;
    device_ = device;
    inode_ = inode;
    folder_ = folder;
    held_ = true;
}

void OwnedPath::remove() {
    if (!held_)
        return;
    held_ = false;
    struct stat st;
    if (lstat(path_.c_str(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_)
        return;
    // A folder that is not empty stays.
    if (folder_) {
        rmdir(path_.c_str());
    } else {
        unlink(path_.c_str());
    }
}
