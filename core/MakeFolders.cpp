/*
 * Creates a folder and its missing parents with plain stat and mkdir, one path prefix at a time,
 * and reports an errno instead of logging.
 */
#include "core/MakeFolders.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

// 0 when `path` is a folder (symbolic links to folders count), else an errno.
int folderState(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

int makeFolders(const std::string& path, mode_t mode, std::vector<std::string>* created) {
    if (path.empty())
        return ENOENT;
    // An existing folder returns at once and appends nothing to created.
    if (folderState(path) == 0)
        return 0;
    size_t pos = 0;
    for (;;) {
        // Searching from pos + 1 skips a leading slash: "/a/b" tries "/a", then "/a/b". The last
        // pass has pos at npos and takes the whole path.
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        if (!prefix.empty()) {
            if (mkdir(prefix.c_str(), mode) == 0) {
                if (created)
                    created->push_back(prefix);
            } else if (errno != EEXIST) {
                return errno;
            } else if (int state = folderState(prefix)) {
                return state;
            }
        }
        if (pos == std::string::npos)
            return 0;
    }
}
