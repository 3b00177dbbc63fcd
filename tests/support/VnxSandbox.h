#pragma once
// Subprocess test support: runs the built vnxmanager (the file
// $VNX_BINARY_DIR/vnxmanager) in a sandbox of its own: a temporary HOME,
// private IPC paths (VNX_IPC_DIR), a fake sysfs root (VNX_SYSFS_ROOT) that
// shows the vhci_hcd driver as loaded with free ports, and no display unless
// one is given.
//
// The test process makes itself the reaper of its orphans, so a daemon that
// detached from its starter still ends up as the test's child; the sandbox
// kills every vnxmanager left when it goes, also after a failed assertion.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/TempHome.h"
#include "tests/support/WaitUntil.h"

namespace testing_support {

using namespace std::chrono_literals;

// How one run ended.
struct ProcessResult {
    bool ended = false;  // false: still running at the deadline (then killed)
    int exitCode = -1;   // when it exited
    int signal = 0;      // when a signal ended it
    std::string out;     // standard output
    std::string err;     // standard error
    // What it cost: from fork to its end (a run the sandbox started), its
    // user and system time, and its peak resident set (the kernel's maxrss).
    double milliseconds = 0;
    double cpuMilliseconds = 0;
    long peakKiB = 0;

    bool exitedWith(int code) const { return ended && signal == 0 && exitCode == code; }
};
std::ostream& operator<<(std::ostream& os, const ProcessResult& r);

// How to start one run.
struct RunOptions {
    uid_t uid = 0;                 // run as this user (with its group) when not 0
    std::string display;           // DISPLAY for the window variant (":N"); none when empty
    std::string cwd;               // working folder; the sandbox's own folder when empty
    std::vector<std::string> env;  // extra "NAME=value" entries
    std::string program;           // run this file instead of the built vnxmanager
    // When not 0: the limit on the user's processes and threads
    // (RLIMIT_NPROC), which binds only a user other than root.
    unsigned long threadLimit = 0;
};

class VnxSandbox {
public:
    VnxSandbox();
    ~VnxSandbox();
    VnxSandbox(const VnxSandbox&) = delete;
    VnxSandbox& operator=(const VnxSandbox&) = delete;

    static std::string binary();

    // The sandbox's folders: HOME, the IPC folder, the sysfs root.
    const std::string& root() const { return dir_.path(); }
    std::string home() const { return dir_.file("home"); }
    std::string ipcDir() const { return dir_.file("ipc"); }
    std::string requestFifo() const { return ipcDir() + "/vnx"; }
    std::string responseFifo() const { return ipcDir() + "/vnx_response"; }
    std::string socketPath() const { return ipcDir() + "/vnx_ipc/socket"; }
    std::string sysfsRoot() const { return dir_.file("sysfs"); }
    // The fake vhci_hcd controller: "status", "attach" and "detach".
    std::string vhciFolder() const { return sysfsRoot() + "/devices/platform/vhci_hcd.0"; }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // The daemon's default log, ~/.Varnexa/vnx.log.
    std::string defaultLog() const { return home() + "/.Varnexa/vnx.log"; }

    // Makes the fake sysfs show no vhci_hcd driver.
    void removeDriver();

    // Starts vnxmanager with these arguments; returns its pid.
    pid_t spawn(const std::vector<std::string>& args, const RunOptions& options = {});
    // Waits for a process started by spawn (or a daemon, which is the
    // test's child too) to end; kills it when the deadline passes.
    ProcessResult wait(pid_t pid, std::chrono::milliseconds deadline = kDefaultDeadline);
    // spawn and wait.
    ProcessResult run(const std::vector<std::string>& args, const RunOptions& options = {},
                      std::chrono::milliseconds deadline = kDefaultDeadline);
    // "vnxmanager -t <command>".
    ProcessResult control(const std::string& command, const RunOptions& options = {});

    // Starts the daemon ("-n" and the extra arguments): its starter must end
    // with 0 and the channel answer. Records the daemon's pid.
    ::testing::AssertionResult startDaemon(const std::vector<std::string>& extraArgs = {},
                                           const RunOptions& options = {});
    pid_t daemonPid() const { return daemonPid_; }
    // Ends the daemon through its channel ("STOP_SVC") and waits for it.
    ProcessResult stopDaemon(std::chrono::milliseconds deadline = kDefaultDeadline);
    // Waits for the daemon to end (it is the test's child).
    ProcessResult waitForDaemonExit(std::chrono::milliseconds deadline = kDefaultDeadline);

    // True once the socket of the channel accepts a connection; `pid`
    // receives the pid of the process serving it.
    bool waitForChannel(pid_t* pid = nullptr,
                        std::chrono::milliseconds deadline = kDefaultDeadline);

    // Lets other users into the sandbox's folders (not into the channel's
    // own files), for runs under another user id.
    void openToOtherUsers();

    // Kills every vnxmanager child of the test process (and reaps every
    // ended one).
    static void killChildren();

private:
    TempDir dir_;
    int runCounter_ = 0;
    pid_t daemonPid_ = -1;
    struct Output {
        std::string outPath;
        std::string errPath;
        std::chrono::steady_clock::time_point started;
    };
    std::vector<std::pair<pid_t, Output>> outputs_;
};

// The resident memory of a process in KiB (-1: no such process).
long residentKiB(pid_t pid);

// Whether the test runs as root (the runs under another user need it).
bool runningAsRoot();
// The unprivileged user the tests switch to.
constexpr uid_t kNobody = 65534;

}  // namespace testing_support
