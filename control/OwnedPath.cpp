#include "control/OwnedPath.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/log.h>

#include <cerrno>

namespace {

// How often an entry of another user is cleared away before giving up: a
// user who keeps making it anew wins only a refused start.
constexpr int kClearAttempts = 3;

bool ownedBySelf(const struct stat& st) {
    return st.st_uid == geteuid();
}

bool sameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

wxString shown(const std::string& path) {
    return wxString::FromUTF8(path.c_str());
}

// Whether the entry is another user's and this process may take the path
// back: only root may, since a path in the shared /tmp that any user can
// occupy would otherwise keep the daemon from starting.
bool clearable(const struct stat& st, int attempt) {
    return geteuid() == 0 && !ownedBySelf(st) && attempt < kClearAttempts;
}

// Takes the path back from another user's entry without following it: a
// link, a FIFO, a socket or a file is unlinked (which removes the entry
// itself, never what it points to); a folder is removed when empty and
// otherwise moved aside whole, so nothing of its owner's is lost or read.
// True when the path is free now.
bool clearForeignEntry(const std::string& path, const struct stat& seen) {
    const unsigned long owner = static_cast<unsigned long>(seen.st_uid);
    if (!S_ISDIR(seen.st_mode)) {
        if (unlink(path.c_str()) != 0)
            return errno == ENOENT;
        wxLogWarning("IPC Server: %s belonged to user %lu; removed it", shown(path), owner);
        return true;
    }
    if (rmdir(path.c_str()) == 0) {
        wxLogWarning("IPC Server: %s belonged to user %lu; removed it", shown(path), owner);
        return true;
    }
    if (errno == ENOENT)
        return true;
    if (errno != ENOTEMPTY && errno != EEXIST)
        return false;
    for (int n = 0; n < 100; ++n) {
        const std::string aside =
            path + ".foreign-" + std::to_string(owner) + "-" + std::to_string(n);
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            wxLogWarning("IPC Server: %s belonged to user %lu; moved it to %s", shown(path), owner,
                         shown(aside));
            return true;
        }
        if (errno != EEXIST)
            return errno == ENOENT;
    }
    return false;
}

}  // namespace

OwnedPath::Outcome OwnedPath::prepareFifo(const std::string& path, UniqueFd* fd, int* err) {
    struct stat seen;
    for (int attempt = 0;; ++attempt) {
        // mkfifo never follows a symbolic link: a link at the path is EEXIST.
        if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) {
            *err = errno;
            return Outcome::Failed;
        }
        if (lstat(path.c_str(), &seen) != 0) {
            *err = errno;
            return Outcome::Failed;
        }
        if (!clearable(seen, attempt))
            break;
        if (!clearForeignEntry(path, seen))
            return Outcome::Refused;
    }
    if (!S_ISFIFO(seen.st_mode) || !ownedBySelf(seen))
        return Outcome::Refused;

    UniqueFd opened(open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid()) {
        *err = errno;
        return errno == ELOOP ? Outcome::Refused : Outcome::Failed;
    }
    struct stat st;
    if (fstat(opened.get(), &st) != 0) {
        *err = errno;
        return Outcome::Failed;
    }
    // Checked again on the open descriptor: the path may have changed hands.
    if (!S_ISFIFO(st.st_mode) || !ownedBySelf(st) || !sameEntry(st, seen)) {
        return Outcome::Refused;
    }
    // The mode is set on the descriptor, whatever the umask or an earlier run left.
    if ((st.st_mode & 07777) != 0600 && fchmod(opened.get(), 0600) != 0) {
        *err = errno;
        return Outcome::Failed;
    }
    remember(path, st.st_dev, st.st_ino, false);
    *fd = std::move(opened);
    return Outcome::Ready;
}

OwnedPath::Outcome OwnedPath::prepareFolder(const std::string& path, int* err) {
    for (int attempt = 0;; ++attempt) {
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            *err = errno;
            return Outcome::Failed;
        }
        struct stat seen;
        if (lstat(path.c_str(), &seen) != 0) {
            *err = errno;
            return Outcome::Failed;
        }
        if (!clearable(seen, attempt))
            break;
        if (!clearForeignEntry(path, seen))
            return Outcome::Refused;
    }
    UniqueFd opened(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid()) {
        *err = errno;
        // A link, or something that is not a folder.
        return (errno == ELOOP || errno == ENOTDIR) ? Outcome::Refused : Outcome::Failed;
    }
    struct stat st;
    if (fstat(opened.get(), &st) != 0) {
        *err = errno;
        return Outcome::Failed;
    }
    if (!S_ISDIR(st.st_mode) || !ownedBySelf(st))
        return Outcome::Refused;
    if ((st.st_mode & 07777) != 0700 && fchmod(opened.get(), 0700) != 0) {
        *err = errno;
        return Outcome::Failed;
    }
    remember(path, st.st_dev, st.st_ino, true);
    return Outcome::Ready;
}

OwnedPath::Outcome OwnedPath::clearStaleSocket(const std::string& path, int* err) {
    struct stat st;
    for (int attempt = 0;; ++attempt) {
        if (lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return Outcome::Ready;
            *err = errno;
            return Outcome::Failed;
        }
        if (!clearable(st, attempt))
            break;
        if (!clearForeignEntry(path, st))
            return Outcome::Refused;
    }
    if (!S_ISSOCK(st.st_mode) || !ownedBySelf(st))
        return Outcome::Refused;
    if (unlink(path.c_str()) != 0) {
        *err = errno;
        return Outcome::Failed;
    }
    return Outcome::Ready;
}

OwnedPath::Outcome OwnedPath::adoptSocket(const std::string& path, int* err) {
    // The folder is ours and 0700, so nobody else can have put a link here.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || chmod(path.c_str(), 0600) != 0) {
        *err = errno;
        return Outcome::Failed;
    }
    remember(path, st.st_dev, st.st_ino, false);
    return Outcome::Ready;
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
