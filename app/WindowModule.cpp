#include "app/WindowModule.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/Product.h"

namespace {

// The folder of the running executable, from the kernel's own link, so a
// start through a symbolic link or a relative path finds the same module.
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

// Beside the executable (the build folder, a copied pair), else where an
// installation puts it.
std::string modulePath() {
    const std::string folder = executableFolder();
    const std::string beside = folder + "/" + VNX_WINDOW_MODULE;
    if (fileExists(beside))
        return beside;
    const std::string installed = folder + "/../lib/vnxmanager/" + VNX_WINDOW_MODULE;
    return fileExists(installed) ? installed : beside;
}

void reportFailure(const std::string& path, const char* error) {
    std::fprintf(stderr, "%s cannot load its window module %s: %s\n", PROGRAM_TITLE, path.c_str(),
                 error ? error : "unknown error");
}

}  // namespace

WindowApplicationFactory loadWindowModule() {
    const std::string path = modulePath();
    // The module is linked to bind its own symbols at load, so a module that
    // does not match this executable is refused here rather than failing on
    // its first call; the toolkit's libraries beneath it bind lazily as ever.
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!module) {
        reportFailure(path, dlerror());
        return nullptr;
    }
    void* entry = dlsym(module, kWindowEntryName);
    if (!entry) {
        // Left open: its static parts have registered with the toolkit.
        reportFailure(path, dlerror());
        return nullptr;
    }
    return reinterpret_cast<WindowApplicationFactory>(entry);
}
