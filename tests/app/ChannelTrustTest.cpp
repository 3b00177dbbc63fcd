// The daemon's control channel against clients that misbehave and users who
// got at its names first: a reply reaches only the client that asked for it,
// the command line talks to no channel entry of another user, and a daemon
// started as root takes its names back from one.

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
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
#include "tests/app/DaemonSetup.h"
#include "tests/support/VnxSandbox.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Whether the process has the file at `path` open.
bool hasOpen(pid_t pid, const std::string& path) {
    struct stat wanted;
    if (stat(path.c_str(), &wanted) != 0)
        return false;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(folder.c_str());
    if (!fds)
        return false;
    bool found = false;
    while (const struct dirent* e = readdir(fds)) {
        struct stat st;
        const std::string fd = folder + "/" + e->d_name;
        if (e->d_name[0] != '.' && stat(fd.c_str(), &st) == 0 && st.st_dev == wanted.st_dev &&
            st.st_ino == wanted.st_ino)
            found = true;
    }
    closedir(fds);
    return found;
}

// Whether the process's main thread waits in poll(2) (system call 7 on x86-64).
bool waitsInPoll(pid_t pid) {
    return readFile("/proc/" + std::to_string(pid) + "/syscall").rfind("7 ", 0) == 0;
}

TEST(DaemonChannel, AReplyReachesOnlyTheClientThatAskedForIt) {
    VnxSandbox sandbox;
    ASSERT_TRUE(sandbox.startDaemon());
    const ProcessResult listing = sandbox.control("LIST");
    ASSERT_TRUE(listing.exitedWith(0)) << listing;

    struct Case {
        const char* name;
        // Leaves a request behind whose asker will never read the reply.
        std::function<void()> leaveARequest;
    };
    const Case cases[] = {
        {"a client killed while it waits",
         [&] {
             // A device of a hub that is not there: the reply waits its 4 s.
             const std::string request = "CONNECT DEVICE,4294967396";
             const pid_t client = sandbox.spawn({"-t", request});
             // With the reply FIFO open, the client polls only once it has
             // sent its request.
             EXPECT_TRUE(waitUntil(
                 [&] { return hasOpen(client, sandbox.responseFifo()) && waitsInPoll(client); }));
             kill(client, SIGKILL);
             sandbox.wait(client);
         }},
        {"a script that writes a request and never reads",
         [&] {
             const int fd = open(sandbox.requestFifo().c_str(), O_WRONLY | O_NONBLOCK);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(write(fd, "VERSION\n", 8), 8);
             close(fd);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.leaveARequest();
        const ProcessResult next = sandbox.control("LIST");
        EXPECT_TRUE(next.exitedWith(0)) << next;
        EXPECT_EQ(next.out, listing.out);
    }
    // A script that reads its reply still gets it as it always did.
    const int out = open(sandbox.requestFifo().c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(out, 0);
    const int in = open(sandbox.responseFifo().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(in, 0);
    EXPECT_EQ(write(out, "VERSION\n", 8), 8);
    close(out);
    std::string reply;
    EXPECT_TRUE(waitUntil([&] {
        char chunk[64];
        const ssize_t n = read(in, chunk, sizeof chunk);
        if (n > 0)
            reply.append(chunk, static_cast<size_t>(n));
        return !reply.empty() && reply.back() == '\x01';
    }));
    close(in);
    EXPECT_EQ(reply, std::string("3.1.20.1\x01"));

    const ProcessResult daemon = sandbox.stopDaemon();
    EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
}

// Runs `make` in a child process as the unprivileged user and waits for it.
void asNobody(const std::function<void()>& make) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(126);
        umask(0);
        make();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A channel stand-in run by another user: it holds the request FIFO (or the
// socket) open, hands every byte it receives to the test, and answers "OK"
// as an instance would. Killed when the object goes.
class ForeignServer {
public:
    enum class Kind { Fifos, Socket };

    ForeignServer(Kind kind, std::string request, std::string response) {
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        received_ = fds[0];
        int ready[2];
        EXPECT_EQ(pipe2(ready, O_CLOEXEC), 0);
        // Made before the fork: the child only makes system calls.
        const std::string socketPath = request + "/socket";
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            close(ready[0]);
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                _exit(126);
            umask(0);
            if (kind == Kind::Fifos)
                serveFifos(request.c_str(), response.c_str(), fds[1], ready[1]);
            serveSocket(request.c_str(), socketPath.c_str(), fds[1], ready[1]);
        }
        close(fds[1]);
        close(ready[1]);
        char byte = 0;
        EXPECT_EQ(read(ready[0], &byte, 1), 1) << "the stand-in did not come up";
        close(ready[0]);
    }
    ~ForeignServer() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        close(received_);
    }

    // Everything a client sent so far.
    std::string received() const {
        std::string out;
        char chunk[256];
        fcntl(received_, F_SETFL, O_NONBLOCK);
        ssize_t n;
        while ((n = read(received_, chunk, sizeof chunk)) > 0)
            out.append(chunk, static_cast<size_t>(n));
        return out;
    }

private:
    [[noreturn]] static void serveFifos(const char* request, const char* response, int report,
                                        int ready) {
        mkfifo(request, 0666);
        mkfifo(response, 0666);
        const int in = open(request, O_RDWR);
        (void)!write(ready, "r", 1);
        char chunk[256];
        for (;;) {
            const ssize_t n = read(in, chunk, sizeof chunk);
            if (n <= 0)
                _exit(0);
            (void)!write(report, chunk, static_cast<size_t>(n));
            const int out = open(response, O_WRONLY);
            (void)!write(out, "OK\x01", 3);
            close(out);
        }
    }

    [[noreturn]] static void serveSocket(const char* folder, const char* path, int report,
                                         int ready) {
        mkdir(folder, 0777);
        const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
        if (bind(sock, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0 ||
            listen(sock, 5) != 0)
            _exit(1);
        (void)!write(ready, "r", 1);
        for (;;) {
            const int peer = accept(sock, nullptr, nullptr);
            if (peer < 0)
                _exit(0);
            char chunk[256];
            ssize_t n;
            while ((n = read(peer, chunk, sizeof chunk)) > 0) {
                (void)!write(report, chunk, static_cast<size_t>(n));
                if (std::memchr(chunk, '\x04', static_cast<size_t>(n)))
                    break;
            }
            (void)!write(peer, "OK", 2);
            close(peer);
        }
    }

    pid_t pid_ = -1;
    int received_ = -1;
};

TEST(DaemonChannel, TheClientTalksToNoChannelEntryOfAnotherUser) {
    if (!runningAsRoot())
        GTEST_SKIP() << "switching to another user (uid 65534) needs root";
    struct Case {
        const char* name;
        ForeignServer::Kind kind;
        bool throughLinks;  // the channel's names are links to the other user's entries
    };
    const Case cases[] = {
        {"FIFOs of another user", ForeignServer::Kind::Fifos, false},
        {"links of another user to its FIFOs", ForeignServer::Kind::Fifos, true},
        {"a socket folder of another user", ForeignServer::Kind::Socket, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VnxSandbox sandbox;  // no instance runs
        sandbox.openToOtherUsers();
        ASSERT_EQ(chmod(sandbox.ipcDir().c_str(), 01777), 0);
        const std::string request =
            c.throughLinks ? sandbox.ipcDir() + "/other" : sandbox.requestFifo();
        const std::string response =
            c.throughLinks ? sandbox.ipcDir() + "/other_response" : sandbox.responseFifo();
        const std::string socketFolder = sandbox.ipcDir() + "/vnx_ipc";
        ForeignServer server(c.kind, c.kind == ForeignServer::Kind::Socket ? socketFolder : request,
                             response);
        if (c.throughLinks) {
            asNobody([&] {
                (void)!symlink(request.c_str(), sandbox.requestFifo().c_str());
                (void)!symlink(response.c_str(), sandbox.responseFifo().c_str());
            });
        }

        if (c.kind == ForeignServer::Kind::Fifos) {
            const ProcessResult r = sandbox.control("CONNECT DEVICE,VX02-Hub.1201,secret");
            EXPECT_TRUE(r.exitedWith(2)) << r;
            EXPECT_THAT(r.out, HasSubstr("owned by root or by you; not using it"));
            EXPECT_THAT(r.out, Not(HasSubstr("OK")));
        } else {
            const PlatformInfo saved = platformInfo();
            setIpcPaths(sandbox.requestFifo(), sandbox.responseFifo(), socketFolder);
            const Result<wxString> answer =
                sendSocketRequest("CONNECT DEVICE,VX02-Hub.1201,secret");
            EXPECT_FALSE(answer);
            EXPECT_THAT(answer.error().utf8_string(),
                        HasSubstr("owned by root or by you; not using it"));
            setIpcPaths(saved.ipcRequestPath, saved.ipcResponsePath, saved.ipcSocketDir);
        }
        // Nothing reached the other user: no request, no password.
        EXPECT_EQ(server.received(), "");
    }
}

struct Entry {
    int type = 0;
    uid_t owner = 0;
};

Entry entryAt(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return Entry{};
    return Entry{static_cast<int>(st.st_mode & S_IFMT), st.st_uid};
}

TEST(DaemonChannel, StartedAsRootItTakesItsNamesBackFromAnotherUser) {
    if (!runningAsRoot())
        GTEST_SKIP() << "switching to another user (uid 65534) needs root";
    struct Case {
        const char* name;
        std::function<void(const VnxSandbox&)> take;   // run as the other user
        std::function<void(const VnxSandbox&)> check;  // what must be left of it
    };
    const Case cases[] = {
        {"its FIFO pair",
         [](const VnxSandbox& s) {
             mkfifo(s.requestFifo().c_str(), 0666);
             mkfifo(s.responseFifo().c_str(), 0666);
         },
         [](const VnxSandbox&) {}},
        {"a link at the request FIFO's name",
         [](const VnxSandbox& s) {
             (void)!symlink(s.file("precious").c_str(), s.requestFifo().c_str());
         },
         // The link was never followed: what it pointed to is unchanged.
         [](const VnxSandbox& s) { EXPECT_EQ(readFile(s.file("precious")), "keep me"); }},
        {"a plain file at the reply FIFO's name",
         [](const VnxSandbox& s) {
             const int fd = open(s.responseFifo().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
             close(fd);
         },
         [](const VnxSandbox&) {}},
        {"the socket folder, with something in it",
         [](const VnxSandbox& s) {
             const std::string folder = s.ipcDir() + "/vnx_ipc";
             mkdir(folder.c_str(), 0777);
             const int fd = open((folder + "/theirs").c_str(), O_WRONLY | O_CREAT, 0644);
             close(fd);
         },
         // Moved aside whole rather than emptied.
         [](const VnxSandbox& s) {
             EXPECT_EQ(entryAt(s.ipcDir() + "/vnx_ipc.foreign-65534-0/theirs").owner, kNobody);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VnxSandbox sandbox;
        writeFile(sandbox.file("precious"), "keep me");
        sandbox.openToOtherUsers();
        ASSERT_EQ(chmod(sandbox.ipcDir().c_str(), 01777), 0);
        asNobody([&] { c.take(sandbox); });

        ASSERT_TRUE(sandbox.startDaemon());
        EXPECT_THAT(readFile(sandbox.defaultLog()), HasSubstr("belonged to user 65534"));
        const ProcessResult version = sandbox.control("VERSION");
        EXPECT_TRUE(version.exitedWith(0)) << version;
        EXPECT_EQ(version.out, "3.1.20.1\n");
        for (const std::string& path : {sandbox.requestFifo(), sandbox.responseFifo()}) {
            const Entry e = entryAt(path);
            EXPECT_EQ(e.type, S_IFIFO) << path;
            EXPECT_EQ(e.owner, 0u) << path;
        }
        c.check(sandbox);
        const ProcessResult daemon = sandbox.stopDaemon();
        EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
    }
}

}  // namespace
