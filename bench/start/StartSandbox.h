#pragma once
// A private place for runs of vnxmanager in the start bench: a temporary
// HOME, private IPC paths (VNX_IPC_DIR), a fake sysfs root (VNX_SYSFS_ROOT)
// that shows the vhci_hcd driver loaded, and no display. Its daemon is the
// bench's child (the bench is the reaper of its orphans) and is stopped when
// the sandbox goes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace start_bench {

// How one run ended and what it cost.
struct RunResult {
    bool exited = false;  // exited (not killed by a signal)
    int exitCode = -1;
    double milliseconds = 0;     // from fork to its end, as the caller sees it
    double cpuMilliseconds = 0;  // user and system time
    long peakKiB = 0;            // peak resident set (the kernel's maxrss)
    std::string out;
    std::string err;
};

class StartSandbox {
public:
    explicit StartSandbox(std::string binary);
    ~StartSandbox();
    StartSandbox(const StartSandbox&) = delete;
    StartSandbox& operator=(const StartSandbox&) = delete;

    const std::string& binary() const { return binary_; }

    // One run of the executable with these arguments and extra environment
    // entries ("NAME=value"); waits for its end.
    RunResult run(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    // The same for another program, in the same environment.
    RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {});

    // Starts the daemon ("-n") and waits until its channel answers; false
    // with the reason in `error`.
    bool startDaemon(std::string& error);
    pid_t daemonPid() const { return daemonPid_; }
    // Ends it through its channel and waits for it.
    void stopDaemon();

private:
    bool waitForChannel(pid_t& pid) const;

    std::string binary_;
    std::string root_;
    pid_t daemonPid_ = -1;
    int runs_ = 0;
};

// From /proc/<pid>: the resident set in KiB, and the shared libraries mapped.
long residentKiB(pid_t pid);
std::vector<std::string> mappedLibraries(pid_t pid);

}  // namespace start_bench
