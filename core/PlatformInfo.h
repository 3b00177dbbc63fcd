#pragma once
// The process-wide record of the platform and of where the local IPC channel
// lives: the request FIFO, the reply FIFO and the folder of the socket. The
// IPC server and client take every path from here.

#include <cstdint>
#include <string>

enum PlatformKind : int32_t { PLATFORM_LINUX = 0, PLATFORM_ANDROID = 1 };

struct PlatformInfo {
    int32_t platform = PLATFORM_LINUX;
    std::string ipcRequestPath;
    std::string ipcResponsePath;
    std::string ipcSocketDir;  // the socket is "socket" inside it
    std::string sysfsRoot;     // "/sys": where the kernel's driver files are looked for
};

// The record. Until detectPlatform runs it holds the desktop paths.
const PlatformInfo& platformInfo();

// The socket's full path: ipcSocketDir + "/socket".
std::string ipcSocketPath();

// Fills the record: the desktop paths, or the Android FIFO pair when the
// kernel says Android or "/data/data" exists. Called once by main, before the
// toolkit starts and before any thread uses the channel.
//
// Test seam: when the environment variable VNX_IPC_DIR names a folder, all
// three paths go under it ("vnx", "vnx_response", "vnx_ipc"), so subprocess
// tests of the executable never meet the real channel in /tmp. Likewise
// VNX_SYSFS_ROOT replaces "/sys", so they run against a fake kernel driver
// tree instead of the machine's.
void detectPlatform();

// Test seam for in-process tests: moves the three paths. Only while no
// thread uses the channel (before a server starts, after it stopped).
void setIpcPaths(const std::string& requestPath, const std::string& responsePath,
                 const std::string& socketDir);

// Test seam for in-process tests: moves the sysfs root.
void setSysfsRoot(const std::string& root);
