/*
 * Runs the vnxmanager binary as subprocesses inside a per-object temporary folder that holds a
 * home, an IPC folder and a fake sysfs tree with one vhci_hcd controller. spawn builds argv and a
 * filtered environment, then forks with stdout and stderr sent to numbered files, and records each
 * run's file paths and start time in outputs_. wait polls for the exit, kills the process at the
 * deadline, and builds a ProcessResult from the wait status, the resource usage and those files.
 * startDaemon, stopDaemon and waitForChannel add daemon handling on top of run and the channel's
 * Unix socket. Because the test makes itself the child subreaper, wait and killChildren can reap
 * daemons that left their starter.
 */
#include "tests/support/VnxSandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

// The process's own environment, copied entry by entry into each child's environment in spawn.
extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Variables the sandbox sets itself or keeps away from its runs (the
// loader's debug switches); the caller's own values never leak in.
const char* const kReplacedVariables[] = {"HOME",         "DISPLAY",     "WAYLAND_DISPLAY",
                                          "XAUTHORITY",   "VNX_IPC_DIR", "VNX_SYSFS_ROOT",
                                          "ASAN_OPTIONS", "LD_DEBUG",    "LD_BIND_NOW"};

// The name must be followed by '=': "HOME=/x" matches, while "HOMEPAGE=x" does not, because
// entry[4] is 'P'.
bool isReplaced(const char* entry) {
    for (const char* name : kReplacedVariables) {
        const size_t n = std::strlen(name);
        if (std::strncmp(entry, name, n) == 0 && entry[n] == '=')
            return true;
    }
    return false;
}

// A folder that already exists is accepted and keeps its mode. Any other mkdir failure is recorded
// as a test failure, but construction goes on.
void makeFolder(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        ADD_FAILURE() << "mkdir " << path << ": " << std::strerror(errno);
}

struct ProcessStat {
    pid_t parent = -1;
    char state = 0;
};

// The parent and state of a process, from /proc; parent -1 when it is gone.
ProcessStat statOf(pid_t pid) {
    ProcessStat result;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may hold spaces or ')', so the scan starts after the last
    // ')'. For "123 (a b) S 45 …" this reads state 'S' and parent 45.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return result;
    int parent = -1;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &result.state, &parent) == 2)
        result.parent = parent;
    return result;
}

std::string executableOf(pid_t pid) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return std::string();
    // readlink does not terminate its result, so the NUL is added here; the result is empty when
    // the link cannot be read.
    target[n] = '\0';
    return target;
}

// Children of the test that are vnxmanager processes (daemons included,
// which the test reaps as their subreaper), or that have ended and wait to
// be reaped; other helpers of the test (a display server) are left alone.
std::vector<pid_t> leftoverChildren(const std::string& binary) {
    char resolved[4096];
    // The path is resolved so that it compares equal to the canonical path of the exe link. If it
    // cannot be resolved, it is compared as given.
    const std::string wanted = realpath(binary.c_str(), resolved) ? resolved : binary;
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    while (const struct dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long value = std::strtol(entry->d_name, &end, 10);
        // Only entries made entirely of digits name processes; the end check skips names such as
        // "self".
        if (value <= 0 || *end != '\0')
            continue;
        const pid_t pid = static_cast<pid_t>(value);
        const ProcessStat stat = statOf(pid);
        // Only direct children of the test process count, so other processes running the same
        // binary are left alone.
        if (stat.parent != getpid())
            continue;
        // A zombie is taken whatever its binary, so every ended child gets reaped.
        if (stat.state == 'Z' || executableOf(pid) == wanted)
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// Connects once and closes at once, so success only means that something accepts on the socket.
// SO_PEERCRED gives the pid of the process that set up the listening socket.
bool connectToSocket(const std::string& path, pid_t* peer) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Copying size minus one bytes into the zeroed address keeps sun_path NUL-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool connected =
        connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) == 0;
    if (connected && peer) {
        struct ucred credentials = {};
        socklen_t length = sizeof credentials;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0)
            *peer = credentials.pid;
    }
    close(fd);
    return connected;
}

}  // namespace

// Prints both streams in full, so a failed assertion shows everything the run wrote.
std::ostream& operator<<(std::ostream& os, const ProcessResult& r) {
    os << "{ended=" << r.ended << " exitCode=" << r.exitCode << " signal=" << r.signal
       << "\n--- stdout ---\n"
       << r.out << "\n--- stderr ---\n"
       << r.err << "\n}";
    return os;
}

// Parses the number after the six-character "VmRSS:" label, and strtol skips the padding: "VmRSS:
// 1234 kB" gives 1234. The result is -1 when the file is empty or has no such line.
long residentKiB(pid_t pid) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

bool runningAsRoot() {
    return geteuid() == 0;
}

VnxSandbox::VnxSandbox() {
    // Orphans of the test (a daemon whose starter ended) become its children.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Both folders start as 0700; openToOtherUsers widens them for runs under another uid.
    makeFolder(home(), 0700);
    makeFolder(ipcDir(), 0700);
    const std::string drivers = sysfsRoot() + "/bus/platform/drivers";
    for (const std::string& folder :
         {sysfsRoot(), sysfsRoot() + "/bus", sysfsRoot() + "/bus/platform", drivers,
          drivers + "/vhci_hcd", sysfsRoot() + "/devices", sysfsRoot() + "/devices/platform",
          sysfsRoot() + "/devices/platform/vhci_hcd.0"}) {
        // Parents come before their children in this list, because mkdir creates only one level at
        // a time.
        makeFolder(folder, 0755);
    }
    // As the kernel shows a bound device: a link in the driver's folder.
    if (symlink("../../../../devices/platform/vhci_hcd.0",
                (drivers + "/vhci_hcd/vhci_hcd.0").c_str()) != 0)
        ADD_FAILURE() << "symlink: " << std::strerror(errno);
    // Its controller as kernels from 4.13 on show it: every port free, four
    // of each kind. The control files are plain files, so what the client
    // writes there stays for the test to read, and no device ever comes up.
    std::string status = "hub port sta spd dev      sockfd local_busid\n";
    // Each line gives a hub kind and a zero-padded port number with fixed remaining fields; port
    // 5, for example, gives "ss  0005 004 000 00000000 000000 0-0".
    for (int port = 0; port < 8; ++port) {
        char line[64];
        std::snprintf(line, sizeof line, "%s  %04d 004 000 00000000 000000 0-0\n",
                      port < 4 ? "hs" : "ss", port);
        status += line;
    }
    writeFile(vhciFolder() + "/status", status);
    writeFile(vhciFolder() + "/attach", "");
    writeFile(vhciFolder() + "/detach", "");
}

VnxSandbox::~VnxSandbox() {
    // Runs even after a failed assertion. It kills every matching child of the test process, not
    // only those this sandbox started.
    killChildren();
}

// Static, so killChildren can use it without a sandbox. A missing variable records a failure and
// yields a path that no process runs.
std::string VnxSandbox::binary() {
    const char* dir = std::getenv("VNX_BINARY_DIR");
    if (!dir || !*dir) {
        ADD_FAILURE() << "VNX_BINARY_DIR is not set (run the tests through ctest)";
        return "/nonexistent/vnxmanager";
    }
    return std::string(dir) + "/vnxmanager";
}

void VnxSandbox::removeDriver() {
    const std::string folder = sysfsRoot() + "/bus/platform/drivers/vhci_hcd";
    // The link goes first, because rmdir removes only an empty folder.
    unlink((folder + "/vhci_hcd.0").c_str());
    rmdir(folder.c_str());
}

void VnxSandbox::openToOtherUsers() {
    chmod(root().c_str(), 0755);
    chmod(home().c_str(), 0755);
    chmod(ipcDir().c_str(), 0755);
}

pid_t VnxSandbox::spawn(const std::vector<std::string>& args, const RunOptions& options) {
    // argv[0] is the program's path, since execve uses it as the file to run.
    std::vector<std::string> argStrings = {options.program.empty() ? binary() : options.program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings;
    // The caller's environment is kept except for the replaced names. The sandbox's own values are
    // appended after it, and options.env comes last.
    for (char** e = environ; *e; ++e) {
        if (!isReplaced(*e))
            envStrings.push_back(*e);
    }
    envStrings.push_back("HOME=" + home());
    envStrings.push_back("VNX_IPC_DIR=" + ipcDir());
    envStrings.push_back("VNX_SYSFS_ROOT=" + sysfsRoot());
    const char* asan = std::getenv("ASAN_OPTIONS");
    // ASAN_OPTIONS was filtered out above and is added back below; with a display it is extended,
    // so "halt_on_error=1" becomes "halt_on_error=1:detect_leaks=0".
    std::string asanOptions = asan ? asan : "";
    if (!options.display.empty()) {
        envStrings.push_back("DISPLAY=" + options.display);
        envStrings.push_back("GDK_BACKEND=x11");
        envStrings.push_back("NO_AT_BRIDGE=1");
        // The toolkit's libraries keep memory to the end on purpose.
        asanOptions += asanOptions.empty() ? "detect_leaks=0" : ":detect_leaks=0";
    }
    if (!asanOptions.empty())
        envStrings.push_back("ASAN_OPTIONS=" + asanOptions);
    envStrings.insert(envStrings.end(), options.env.begin(), options.env.end());

    // Everything the child needs is ready before fork: after it, only
    // system calls run until exec.
    std::vector<char*> argv;
    for (std::string& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    // Numbers the output files per sandbox: the first run writes run1.out and run1.err in the
    // sandbox's folder.
    const int n = ++runCounter_;
    Output output{
        file("run" + std::to_string(n) + ".out"), file("run" + std::to_string(n) + ".err"), {}};
    // The descriptors are close-on-exec, but dup2 gives the child copies without that flag, so
    // only stdin, stdout and stderr survive exec.
    const int outFd = open(output.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = open(output.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const std::string cwd = options.cwd.empty() ? root() : options.cwd;
    const uid_t uid = options.uid;
    const rlimit threadLimit{options.threadLimit, options.threadLimit};

    // Taken before fork, so milliseconds covers fork, exec and the run itself.
    output.started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(nullFd, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        // Exit 126 marks a setup step that failed in the child, distinct from the 127 of a failed
        // execve.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        // Set while still root, before switching user, so the limit also binds after setuid; the
        // soft and hard limits are equal.
        if (threadLimit.rlim_cur != 0 && setrlimit(RLIMIT_NPROC, &threadLimit) != 0)
            _exit(126);
        // Groups are dropped and the gid is set before the uid, because once setuid leaves root
        // the other two calls would fail. The uid doubles as the gid: kNobody gives 65534 for
        // both.
        if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent closes its copies whether or not fork succeeded.
    close(outFd);
    close(errFd);
    close(nullFd);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return -1;
    }
    // wait looks up a pid's files here. A daemon's pid, which spawn did not start, matches no
    // entry, so it gets no output and no duration.
    outputs_.push_back({pid, output});
    return pid;
}

ProcessResult VnxSandbox::wait(pid_t pid, std::chrono::milliseconds deadline) {
    ProcessResult result;
    // The -1 of a failed spawn gives a result that has not ended.
    if (pid <= 0)
        return result;
    const auto end = Clock::now() + deadline;
    // Readable once the process has ended: the wait wakes at its end, so a
    // run's time is measured to its exit rather than to the next poll.
    const int endedFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    struct rusage usage = {};
    for (;;) {
        // WNOHANG checks without blocking; usage is filled in once the child is reaped.
        const pid_t waited = wait4(pid, &status, WNOHANG, &usage);
        if (waited == pid) {
            result.ended = true;
            break;
        }
        if (waited < 0 && errno != EINTR)
            break;  // not a child (any more)
        const auto now = Clock::now();
        // At the deadline the process is killed and reaped with a blocking wait, and ended stays
        // false.
        if (now >= end) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        // Without a pidfd, for example on a kernel lacking pidfd_open, the loop checks again every
        // 5 ms.
        if (endedFd >= 0) {
            struct pollfd ended = {endedFd, POLLIN, 0};
            // Rounded up so the poll does not wake just short of the deadline: 2.3 ms left waits 3
            // ms.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
            poll(&ended, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
    const auto endedAt = Clock::now();
    if (endedFd >= 0)
        close(endedFd);
    if (result.ended) {
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    }
    // On Linux ru_maxrss is in kilobytes.
    result.peakKiB = usage.ru_maxrss;
    // User and system seconds and microseconds are summed in milliseconds: a utime of 1 s and 500
    // µs plus a stime of 250000 µs give 1250.5.
    result.cpuMilliseconds = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    // There is no break, so if a pid was reused by a later spawn, the last matching entry wins.
    for (const auto& [outputPid, output] : outputs_) {
        if (outputPid == pid) {
            result.milliseconds =
                std::chrono::duration<double, std::milli>(endedAt - output.started).count();
            result.out = readFile(output.outPath);
            result.err = readFile(output.errPath);
        }
    }
    return result;
}

ProcessResult VnxSandbox::run(const std::vector<std::string>& args, const RunOptions& options,
                              std::chrono::milliseconds deadline) {
    return wait(spawn(args, options), deadline);
}

ProcessResult VnxSandbox::control(const std::string& command, const RunOptions& options) {
    return run({"-t", command}, options);
}

::testing::AssertionResult VnxSandbox::startDaemon(const std::vector<std::string>& extraArgs,
                                                   const RunOptions& options) {
    std::vector<std::string> args = {"-n"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // "-n" runs a starter that must exit 0; the daemon itself is then found through its socket.
    const ProcessResult starter = run(args, options);
    if (!starter.exitedWith(0))
        return ::testing::AssertionFailure() << "the daemon's starter: " << starter;
    pid_t pid = -1;
    // The pid comes from the socket's peer credentials, so it names the process that serves the
    // channel rather than the starter.
    if (!waitForChannel(&pid))
        return ::testing::AssertionFailure() << "the daemon's channel never answered";
    daemonPid_ = pid;
    return ::testing::AssertionSuccess();
}

ProcessResult VnxSandbox::stopDaemon(std::chrono::milliseconds deadline) {
    const ProcessResult stop = control("STOP_SVC");
    // The expectation is non-fatal, so the wait below still runs when the reply was not "OK".
    EXPECT_EQ(stop.out, "OK\n") << stop;
    return waitForDaemonExit(deadline);
}

ProcessResult VnxSandbox::waitForDaemonExit(std::chrono::milliseconds deadline) {
    // daemonPid_ stays -1 until startDaemon succeeds, and wait returns a result that has not ended
    // for it.
    return wait(daemonPid_, deadline);
}

bool VnxSandbox::waitForChannel(pid_t* pid, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    // Tries again every 10 ms with a fresh socket until a connection succeeds or the deadline
    // passes.
    while (!connectToSocket(socketPath(), pid)) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

void VnxSandbox::killChildren() {
    // Killing one child may hand its own children to the test: a few rounds.
    for (int round = 0; round < 5; ++round) {
        const std::vector<pid_t> children = leftoverChildren(binary());
        if (children.empty())
            return;
        for (pid_t child : children) {
            // The blocking waitpid reaps each child, so it drops out of the next scan; for a
            // zombie the kill does nothing and only the reap counts.
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
}

}  // namespace testing_support
