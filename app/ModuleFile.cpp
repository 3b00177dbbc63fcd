#include "app/ModuleFile.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/Product.h"

namespace {

// The folder of the running executable, from the kernel's own link, so a
// start through a symbolic link or a relative path finds the same file.
std::string executableFolder() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return ".";
    const std::string file(path.data(), static_cast<size_t>(n));
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string modulePath(const char* fileName) {
    const std::string folder = executableFolder();
    const std::string beside = folder + "/" + fileName;
    if (fileExists(beside))
        return beside;
    const std::string installed = folder + "/../lib/vnxmanager/" + fileName;
    return fileExists(installed) ? installed : beside;
}

void reportFailure(const char* role, const std::string& path, const char* error) {
    std::fprintf(stderr, "%s cannot load its %s %s: %s\n", PROGRAM_TITLE, role, path.c_str(),
                 error ? error : "unknown error");
}

}  // namespace

void* loadModuleEntry(const char* fileName, const char* entryName, const char* role) {
    const std::string path = modulePath(fileName);
    // Each library is linked to bind its own symbols at load, so one that
    // does not match this executable is refused here rather than failing on
    // its first call; the system's libraries beneath it bind lazily as ever.
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!module) {
        reportFailure(role, path, dlerror());
        return nullptr;
    }
    void* entry = dlsym(module, entryName);
    if (!entry) {
        // Left open: its static parts may have registered with the toolkit.
        reportFailure(role, path, dlerror());
        return nullptr;
    }
    return entry;
}
