/*
 * Keeps one process-wide PlatformInfo record, filled with the desktop paths on first use.
 * detectPlatform builds a fresh record from those defaults. It moves the request and reply paths
 * to the Android pair when the platform looks like Android, then applies the VNX_IPC_DIR and
 * VNX_SYSFS_ROOT overrides, and replaces the stored record whole. The setters change the same
 * record in place. Readers hold a reference to it, so they see every later change.
 */
#include "core/PlatformInfo.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kDesktopRequestPath = "/tmp/vnx";
const char* const kDesktopResponsePath = "/tmp/vnx_response";
const char* const kAndroidRequestPath = "/data/data/vnx_ipc";
const char* const kAndroidResponsePath = "/data/data/vnx_ipc_response";
const char* const kSocketDir = "/tmp/vnx_ipc";
const char* const kSysfsRoot = "/sys";

PlatformInfo desktopDefaults() {
    PlatformInfo info;
    info.platform = PLATFORM_LINUX;
    info.ipcRequestPath = kDesktopRequestPath;
    info.ipcResponsePath = kDesktopResponsePath;
    info.ipcSocketDir = kSocketDir;
    info.sysfsRoot = kSysfsRoot;
    return info;
}

PlatformInfo& record() {
    // A function-local static is built on the first call, so platformInfo() called before
    // detectPlatform still returns the desktop paths.
    static PlatformInfo info = desktopDefaults();
    return info;
}

bool isAndroid() {
    struct utsname names;
    if (uname(&names) != 0) {
        std::fprintf(stderr, "Warning, error %d (%m) calling uname, using platform defaults",
                     errno);
        // When uname fails, the /data/data test below is skipped and the desktop platform is kept.
        return false;
    }
    std::string version = names.version;
    // The version is upper-cased first, so "Android" or "android" in the kernel version both
    // match.
    for (char& c : version)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (version.find("ANDROID") != std::string::npos)
        return true;
    struct stat st;
    // Second test: a /data/data directory counts as Android even when the kernel version does not
    // say so.
    return stat("/data/data", &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

const PlatformInfo& platformInfo() {
    return record();
}

std::string ipcSocketPath() {
    return record().ipcSocketDir + "/socket";
}

void detectPlatform() {
    PlatformInfo info = desktopDefaults();
    if (isAndroid()) {
        info.platform = PLATFORM_ANDROID;
        info.ipcRequestPath = kAndroidRequestPath;
        info.ipcResponsePath = kAndroidResponsePath;
    }
    const char* testDir = std::getenv("VNX_IPC_DIR");
    // An empty variable counts as unset. With VNX_IPC_DIR=/t the paths become /t/vnx,
    // /t/vnx_response and /t/vnx_ipc, so the socket is /t/vnx_ipc/socket. This runs after the
    // Android choice, so it wins on both platforms.
    if (testDir && *testDir) {
        const std::string dir = testDir;
        info.ipcRequestPath = dir + "/vnx";
        info.ipcResponsePath = dir + "/vnx_response";
        info.ipcSocketDir = dir + "/vnx_ipc";
    }
    const char* testSysfs = std::getenv("VNX_SYSFS_ROOT");
    if (testSysfs && *testSysfs)
        info.sysfsRoot = testSysfs;
    // Every field is overwritten here, so earlier setIpcPaths or setSysfsRoot calls do not survive
    // a detectPlatform.
    record() = info;
}

void setIpcPaths(const std::string& requestPath, const std::string& responsePath,
                 const std::string& socketDir) {
    PlatformInfo& info = record();
    info.ipcRequestPath = requestPath;
    info.ipcResponsePath = responsePath;
    info.ipcSocketDir = socketDir;
}

void setSysfsRoot(const std::string& root) {
    record().sysfsRoot = root;
}
