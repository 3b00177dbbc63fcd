/*
 * Runs the executable under test in a throwaway tree under /tmp that holds a home, an IPC
 * directory and a fake vhci_hcd sysfs. Each run is forked with the bench's own environment minus
 * the replaced variables, writes its output to numbered files under that root, and is read back
 * after wait4 reaps it; wait4's rusage gives CPU time and peak resident set. The daemon is started
 * with "-n" and found through its socket, whose peer credentials give its pid. stopDaemon sends
 * STOP_SVC and waits on that pid, which works only because the constructor makes the bench a
 * subreaper; the destructor stops the daemon before removing the tree.
 */
#include "bench/start/StartSandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

// The bench's own environment, copied into each run except for the replaced variables.
extern char** environ;

namespace fs = std::filesystem;

namespace start_bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Variables the sandbox sets itself (or keeps away from the runs).
const char* const kReplacedVariables[] = {"HOME",       "DISPLAY",     "WAYLAND_DISPLAY",
                                          "XAUTHORITY", "VNX_IPC_DIR", "VNX_SYSFS_ROOT",
                                          "LD_DEBUG",   "LD_BIND_NOW"};

// Matches whole names only: "HOME=/x" is replaced but "HOMEDIR=/x" is not, because the character
// right after the name must be '='.
bool isReplaced(const char* entry) {
    for (const char* name : kReplacedVariables) {
        const size_t n = std::strlen(name);
        if (std::strncmp(entry, name, n) == 0 && entry[n] == '=')
            return true;
    }
    return false;
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates or truncates the file; an empty text leaves an empty file, which is how the attach and
// detach control files are made.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The fake vhci_hcd: the driver's folder with its bound controller, every
// port free (four high-speed, four super-speed), control files that are
// plain files.
void makeFakeSysfs(const std::string& root) {
    const std::string drivers = root + "/bus/platform/drivers/vhci_hcd";
    const std::string controller = root + "/devices/platform/vhci_hcd.0";
    fs::create_directories(drivers);
    fs::create_directories(controller);
    // The relative target climbs four levels from drivers/vhci_hcd back to root, so the link
    // resolves inside the fake tree wherever root lies.
    fs::create_symlink("../../../../devices/platform/vhci_hcd.0", drivers + "/vhci_hcd.0");
    std::string status = "hub port sta spd dev      sockfd local_busid\n";
    // Ports 0-3 are tagged hs and 4-7 ss; port 5, for example, becomes the line "ss  0005 004 000
    // 00000000 000000 0-0".
    for (int port = 0; port < 8; ++port) {
        char line[64];
        std::snprintf(line, sizeof line, "%s  %04d 004 000 00000000 000000 0-0\n",
                      port < 4 ? "hs" : "ss", port);
        status += line;
    }
    writeFile(controller + "/status", status);
    writeFile(controller + "/attach", "");
    writeFile(controller + "/detach", "");
}

bool connectToSocket(const std::string& path, pid_t& peer) {
    // SOCK_CLOEXEC keeps this probe socket out of any program executed while it is open.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool connected =
        connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) == 0;
    if (connected) {
        struct ucred credentials = {};
        socklen_t length = sizeof credentials;
        // SO_PEERCRED reports the daemon side's pid, which is how daemonPid_ is learnt; if it
        // fails, the probe counts as not connected.
        connected = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0;
        peer = credentials.pid;
    }
    // The connection only probes the channel, so it is closed at once whether or not it succeeded.
    close(fd);
    return connected;
}

// Waits for a child with a deadline, killing it when the deadline passes.
bool waitForChild(pid_t pid, int& status, struct rusage& usage, std::chrono::seconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        // With WNOHANG, wait4 returns 0 while the child still runs; EINTR just leads to another
        // pass.
        const pid_t waited = wait4(pid, &status, WNOHANG, &usage);
        if (waited == pid)
            return true;
        if (waited < 0 && errno != EINTR)
            return false;
        // Past the deadline the child is killed and reaped with a blocking wait, so no zombie
        // remains and status and usage still describe it; false tells the caller it did not end by
        // itself.
        if (Clock::now() >= end) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return false;
        }
        // A command ends within milliseconds: poll finely, without spinning.
        std::this_thread::sleep_for(200us);
    }
}

}  // namespace

StartSandbox::StartSandbox(std::string binary) : binary_(std::move(binary)) {
    // Orphans (the daemon whose starter ended) become the bench's children.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created directory's name.
    char pattern[] = "/tmp/vnx-start-bench.XXXXXX";
    root_ = mkdtemp(pattern) ? pattern : "";
    fs::create_directories(root_ + "/home");
    fs::create_directories(root_ + "/ipc");
    fs::permissions(root_ + "/ipc", fs::perms::owner_all);
    makeFakeSysfs(root_ + "/sysfs");
}

// The daemon is stopped while its home and socket still exist; removal errors are swallowed so the
// destructor cannot throw.
StartSandbox::~StartSandbox() {
    stopDaemon();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

RunResult StartSandbox::run(const std::vector<std::string>& args,
                            const std::vector<std::string>& env) {
    return runProgram(binary_, args, env);
}

RunResult StartSandbox::runProgram(const std::string& program, const std::vector<std::string>& args,
                                   const std::vector<std::string>& env) {
    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        if (!isReplaced(*e))
            envStrings.push_back(*e);
    }
    // The filtered names appear only once, and the caller's extra entries come last; DISPLAY,
    // WAYLAND_DISPLAY and XAUTHORITY are not added back, so runs have no display.
    envStrings.push_back("HOME=" + root_ + "/home");
    envStrings.push_back("VNX_IPC_DIR=" + root_ + "/ipc");
    envStrings.push_back("VNX_SYSFS_ROOT=" + root_ + "/sysfs");
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    // argv and envp point into argStrings and envStrings, which must stay alive and unchanged
    // until execve.
    std::vector<char*> argv;
    for (std::string& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    // Each run gets its own files, run1.out, run2.out and so on, numbered per sandbox.
    const std::string base = root_ + "/run" + std::to_string(++runs_);
    const int outFd = open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const std::string cwd = root_;

    RunResult result;
    // The clock starts before fork, so the time covers fork, exec, loading and the run until the
    // wait sees its end, within the 200 µs poll.
    const auto start = Clock::now();
    const pid_t pid = fork();
    // dup2 copies do not carry O_CLOEXEC, so the three standard descriptors survive execve while
    // the originals close; 126 and 127 mark a failed chdir and a failed exec.
    if (pid == 0) {
        dup2(nullFd, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent's copies are closed before the fork check, so they close even when fork failed.
    close(outFd);
    close(errFd);
    close(nullFd);
    // A failed fork returns the defaults: exited false, exitCode -1, empty output.
    if (pid < 0)
        return result;
    int status = 0;
    struct rusage usage = {};
    const bool ended = waitForChild(pid, status, usage, 60s);
    result.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    result.exited = ended && WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.peakKiB = usage.ru_maxrss;
    // Seconds and microseconds are summed separately: 0 s 12000 µs user plus 0 s 3000 µs system
    // gives 15.0 ms.
    result.cpuMilliseconds = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    result.out = readFile(base + ".out");
    result.err = readFile(base + ".err");
    return result;
}

// The "-n" starter must exit 0 by itself; the daemon it leaves behind is then found through its
// socket, which also fills daemonPid_.
bool StartSandbox::startDaemon(std::string& error) {
    const RunResult starter = run({"-n"});
    if (!starter.exited || starter.exitCode != 0) {
        error = binary_ + " -n did not start: exit " + std::to_string(starter.exitCode) + " " +
                starter.out + starter.err;
        return false;
    }
    if (!waitForChannel(daemonPid_)) {
        error = "the daemon of " + binary_ + " never answered on its channel";
        return false;
    }
    return true;
}

bool StartSandbox::waitForChannel(pid_t& pid) const {
    // Polls the fixed socket path every 10 ms for up to 30 s.
    const auto end = Clock::now() + 30s;
    while (!connectToSocket(root_ + "/ipc/vnx_ipc/socket", pid)) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Does nothing when no daemon is known, so the destructor can call it after an explicit stop.
void StartSandbox::stopDaemon() {
    if (daemonPid_ <= 0)
        return;
    run({"-t", "STOP_SVC"});
    int status = 0;
    struct rusage usage = {};
    waitForChild(daemonPid_, status, usage, 30s);
    daemonPid_ = -1;
}

// A line such as "VmRSS:    1234 kB" gives 1234: strtol skips the spaces after the six-character
// label and stops at " kB". The result is -1 when no such line is read.
long residentKiB(pid_t pid) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Each maps line is cut from its first slash to its end; only paths containing ".so" are kept, and
// the set drops the repeats from a library's several mappings and sorts them.
std::vector<std::string> mappedLibraries(pid_t pid) {
    std::istringstream maps(readFile("/proc/" + std::to_string(pid) + "/maps"));
    std::set<std::string> found;
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        if (path.find(".so") != std::string::npos)
            found.insert(path);
    }
    return {found.begin(), found.end()};
}

}  // namespace start_bench
