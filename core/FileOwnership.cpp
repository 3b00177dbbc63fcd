/*
 * Hands files made under sudo back to the invoking user. Numeric IDs are read from SUDO_UID and
 * SUDO_GID, and a path is changed with lchown, walking down folders.
 */
#include "core/FileOwnership.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// Accepts only plain decimal text with nothing after it, up to 0xFFFFFFFE, so the all-ones value
// that chown reads as "leave unchanged" cannot come from the environment.
bool parseId(const char* text, unsigned long* out) {
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFEul)
        return false;
    *out = v;
    return true;
}

int chownTree(const std::string& path, uid_t uid, gid_t gid, int depth) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno;
    if (lchown(path.c_str(), uid, gid) != 0)
        return errno;
    // Symbolic links are not folders to lstat, so they are never followed, and the walk stops 16
    // levels below the starting path.
    if (!S_ISDIR(st.st_mode) || depth > 16)
        return 0;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return errno;
    int result = 0;
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        int r = chownTree(path + "/" + name, uid, gid, depth + 1);
        // The walk goes on after a failure and reports the errno of the first one.
        if (r != 0 && result == 0)
            result = r;
    }
    closedir(dir);
    return result;
}

}  // namespace

int chownToInvokingUser(const wxString& path) {
    if (geteuid() != 0)
        return 0;
    unsigned long uid;
    if (!parseId(std::getenv("SUDO_UID"), &uid))
        return 0;
    unsigned long gid;
    // Without a usable SUDO_GID the group is passed as -1, which leaves it unchanged.
    if (!parseId(std::getenv("SUDO_GID"), &gid))
        gid = static_cast<unsigned long>(-1);
    return chownTree(std::string(path.utf8_string()), static_cast<uid_t>(uid),
                     static_cast<gid_t>(gid), 0);
}
