#pragma once
// One file-system entry of the IPC channel (a FIFO, the socket folder, the
// socket). The daemon usually runs as root in the shared /tmp, so an entry
// is made with an owner-only mode (and exclusively: mkfifo and mkdir never
// take over what is there), and one found there is used only when it is of
// the right kind, owned by this process's user and not a symbolic link.
// Running as root, an entry of another user at the path is taken away first
// (unlinked, never followed; a folder with contents moved aside) and a line
// logged, since any user could otherwise keep the daemon from starting; an
// entry of root's own that is of the wrong kind is refused. The entry is
// remembered by device and inode: removing it later leaves alone whatever has
// taken its path since.

#include <sys/types.h>

#include <string>

#include "control/UniqueFd.h"

class OwnedPath {
public:
    enum class Outcome {
        Ready,    // made or reused
        Refused,  // something else is at the path; it was left untouched
        Failed,   // a system call failed (the error number says why)
    };

    OwnedPath() = default;
    OwnedPath(const OwnedPath&) = delete;
    OwnedPath& operator=(const OwnedPath&) = delete;

    // A FIFO of mode 0600, opened read-write and non-blocking into `fd` (so
    // opening it never waits for a peer).
    Outcome prepareFifo(const std::string& path, UniqueFd* fd, int* err);

    // A folder of mode 0700.
    Outcome prepareFolder(const std::string& path, int* err);

    // Before binding a socket at `path`: removes a stale socket of ours;
    // anything else there is refused.
    Outcome clearStaleSocket(const std::string& path, int* err);

    // After binding: sets mode 0600 and remembers the socket.
    Outcome adoptSocket(const std::string& path, int* err);

    // Removes the entry if it is still the one made or checked here.
    void remove();

    const std::string& path() const { return path_; }

private:
    void remember(const std::string& path, dev_t device, ino_t inode, bool folder);

    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool folder_ = false;
    bool held_ = false;
};
