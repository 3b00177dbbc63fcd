// The daemon (-n) as the user starts it: the built vnxmanager in a sandbox.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "control/IPCClient.h"
#include "core/PlatformInfo.h"
#include "tests/support/VnxSandbox.h"

using namespace testing_support;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Points this process's IPC client at the sandbox's channel while it lives.
class SandboxChannel {
public:
    // The whole platform info is saved before redirecting, so the destructor restores all three
    // paths; the socket directory becomes the sandbox's IPC folder plus "/vnx_ipc".
    explicit SandboxChannel(const VnxSandbox& sandbox) : saved_(platformInfo()) {
        setIpcPaths(sandbox.requestFifo(), sandbox.responseFifo(), sandbox.ipcDir() + "/vnx_ipc");
    }
    ~SandboxChannel() {
        // Restoring in the destructor also covers an ASSERT that leaves the scope early, so later
        // code does not stay pointed at the sandbox.
        setIpcPaths(saved_.ipcRequestPath, saved_.ipcResponsePath, saved_.ipcSocketDir);
    }

private:
    PlatformInfo saved_;
};

// A socket connection to the channel that never says anything.
int connectSilently(const std::string& path) {
    // Returns -1 and closes the descriptor when connect fails; otherwise the caller owns the
    // descriptor and must close it.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // At most sizeof sun_path - 1 bytes are copied into the zeroed address, so the last byte stays
    // a terminator and a longer path is cut off instead of overrunning.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Exercises the FIFO transport through the control command and the socket transport through
// sendSocketRequest, then stops the daemon and checks its log and that its channel files were
// removed.
TEST(Daemon, AnswersOnBothTransportsAndStopsOnStopSvc) {
    VnxSandbox sandbox;
    ASSERT_TRUE(sandbox.startDaemon());

    const ProcessResult version = sandbox.control("VERSION");
    EXPECT_TRUE(version.exitedWith(0)) << version;
    // The control command's output ends with a newline; the socket reply below has none.
    EXPECT_EQ(version.out, "3.1.20.1\n");
    {
        // The inner block ends the redirect before the daemon is stopped.
        SandboxChannel channel(sandbox);
        const Result<wxString> version = sendSocketRequest("VERSION");
        EXPECT_TRUE(version) << version.error();
        // An empty wxString stands in when the request failed, so value() is read only on success;
        // the EXPECT_TRUE above reports the error.
        EXPECT_EQ(version ? version.value() : wxString(), "3.1.20.1");
        const Result<wxString> isService = sendSocketRequest("IS SERVICE");
        EXPECT_TRUE(isService) << isService.error();
        EXPECT_EQ(isService ? isService.value() : wxString(), "TRUE");
    }

    const ProcessResult daemon = sandbox.stopDaemon();
    EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
    const std::string log = readFile(sandbox.defaultLog());
    EXPECT_THAT(log, HasSubstr("Varnexa Manager is running as a service"));
    EXPECT_THAT(log, HasSubstr("Varnexa Manager is shutting down"));
    EXPECT_THAT(log, HasSubstr("Varnexa Manager stopped"));
    // The channel's files went with it.
    EXPECT_FALSE(fileExists(sandbox.requestFifo()));
    EXPECT_FALSE(fileExists(sandbox.socketPath()));
}

TEST(Daemon, SigtermEndsItAndRelativePathsKeepTheStartersFolder) {
    VnxSandbox sandbox;
    // The daemon works in "/": the relative log name is the starter's.
    ASSERT_TRUE(sandbox.startDaemon({"-l", "daemon.log"}));
    // SIGTERM takes the place of the stop command; the daemon must still exit with 0 and log that
    // it caught the signal.
    ASSERT_EQ(kill(sandbox.daemonPid(), SIGTERM), 0);
    const ProcessResult daemon = sandbox.waitForDaemonExit();
    EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
    const std::string log = readFile(sandbox.file("daemon.log"));
    EXPECT_THAT(log, HasSubstr("Caught SIGTERM, shutting down client"));
    EXPECT_THAT(log, HasSubstr("Varnexa Manager stopped"));
    // The default log must not exist, so the -l name replaced it and did not add to it.
    EXPECT_FALSE(fileExists(sandbox.defaultLog()));
}

TEST(Daemon, StopsWithinABoundWhileASilentClientHoldsAConnection) {
    VnxSandbox sandbox;
    ASSERT_TRUE(sandbox.startDaemon());
    const int silent = connectSilently(sandbox.socketPath());
    ASSERT_GE(silent, 0);
    // The silent connection stays open during the whole stop, which must still end with exit code
    // 0 within 30 s.
    const ProcessResult daemon = sandbox.stopDaemon(30s);
    EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
    close(silent);
}

TEST(Daemon, ASecondDaemonIsRefusedAndTheFirstKeepsRunning) {
    VnxSandbox sandbox;
    ASSERT_TRUE(sandbox.startDaemon());
    // A second "-n" runs against the same sandbox while the first daemon is up; it must end with a
    // nonzero code and the message on stderr.
    const ProcessResult second = sandbox.run({"-n"});
    EXPECT_TRUE(second.ended);
    EXPECT_NE(second.exitCode, 0) << second;
    EXPECT_THAT(second.err,
                HasSubstr("An instance of Varnexa Manager service is already running!"));
    // The first daemon still answers afterwards.
    EXPECT_EQ(sandbox.control("VERSION").out, "3.1.20.1\n");
}

TEST(Daemon, AChannelPathTakenBySomethingElseMakesTheStartFail) {
    // take puts something at the request FIFO path before the start, and untouched checks
    // afterwards that the daemon left it as it was.
    struct Case {
        const char* name;
        std::function<void(const VnxSandbox&)> take;
        std::function<bool(const VnxSandbox&)> untouched;
    };
    for (const Case& c : std::vector<Case>{
             {"a symbolic link",
              [](const VnxSandbox& s) {
                  writeFile(s.file("target"), "");
                  // The link points to an empty file; untouched uses lstat, not stat, so it needs
                  // the link still to be a link and its target still empty.
                  symlink(s.file("target").c_str(), s.requestFifo().c_str());
              },
              [](const VnxSandbox& s) {
                  struct stat st;
                  return lstat(s.requestFifo().c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
                         readFile(s.file("target")).empty();
              }},
             {"a regular file", [](const VnxSandbox& s) { writeFile(s.requestFifo(), "data"); },
              [](const VnxSandbox& s) { return readFile(s.requestFifo()) == "data"; }},
         }) {
        // Both cases run inside one test, so the trace names the case in each failure.
        SCOPED_TRACE(c.name);
        VnxSandbox sandbox;
        c.take(sandbox);
        const ProcessResult start = sandbox.run({"-n"});
        EXPECT_TRUE(start.ended);
        EXPECT_NE(start.exitCode, 0) << start;
        EXPECT_THAT(start.out, HasSubstr("Varnexa Manager cannot be started")) << start;
        EXPECT_THAT(readFile(sandbox.defaultLog()), HasSubstr("refusing to use it"));
        // The entry is left as it was and no daemon stayed behind.
        EXPECT_TRUE(c.untouched(sandbox));
        EXPECT_FALSE(sandbox.waitForChannel(nullptr, 0ms));
    }
}

TEST(Daemon, AFatalSignalIsReportedToTheResponseFile) {
    VnxSandbox sandbox;
    // "-r" names the response file; after SIGSEGV the daemon must write the crash text there and
    // still end by a signal, not by an exit.
    ASSERT_TRUE(sandbox.startDaemon({"-r", "crash.txt"}));
    ASSERT_EQ(kill(sandbox.daemonPid(), SIGSEGV), 0);
    const ProcessResult daemon = sandbox.waitForDaemonExit();
    EXPECT_TRUE(daemon.ended);
    EXPECT_NE(daemon.signal, 0) << daemon;
    EXPECT_EQ(readFile(sandbox.file("crash.txt")),
              "Unfortunately Varnexa Manager has crashed.\n\nPlease see syslog for more "
              "information.\n");
}

TEST(Daemon, OtherUsersCannotSendCommands) {
    if (!runningAsRoot())
        GTEST_SKIP() << "switching to another user (uid 65534) needs root";
    VnxSandbox sandbox;
    ASSERT_TRUE(sandbox.startDaemon());
    // The folders are open; only the channel's own files decide.
    sandbox.openToOtherUsers();
    RunOptions nobody;
    nobody.uid = kNobody;
    const ProcessResult version = sandbox.control("VERSION", nobody);
    EXPECT_TRUE(version.exitedWith(2)) << version;
    EXPECT_THAT(version.out, Not(HasSubstr("3.1.20.1")));

    // The socket refuses the connection itself.
    const std::string path = sandbox.socketPath();
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // The connect runs in a forked child, since dropping root with setuid changes the whole
    // process; its exit status says 0 refused, 1 connected, 2 could not switch user.
    const pid_t child = fork();
    if (child == 0) {
        // The group is changed first, because after setuid the process may no longer change it.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const bool refused =
            connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0;
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    // The daemon still serves its own user after both refusals.
    EXPECT_EQ(sandbox.control("VERSION").out, "3.1.20.1\n");
}

TEST(Daemon, WithoutTheDriverAnOrdinaryUserIsToldToUseSudo) {
    if (!runningAsRoot())
        GTEST_SKIP() << "switching to another user (uid 65534) needs root";
    VnxSandbox sandbox;
    // Removing the driver and opening the folders come before the run, so the other user's start
    // sees no driver and can reach the sandbox; it must fail before making the request FIFO.
    sandbox.removeDriver();
    sandbox.openToOtherUsers();
    RunOptions nobody;
    nobody.uid = kNobody;
    const ProcessResult start = sandbox.run({"-n"}, nobody);
    EXPECT_TRUE(start.ended);
    EXPECT_NE(start.exitCode, 0) << start;
    EXPECT_EQ(start.out, "Please run with sudo\n");
    EXPECT_FALSE(fileExists(sandbox.requestFifo()));
}

}  // namespace
