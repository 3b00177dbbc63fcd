// The channel's guards: entries found at its paths, peers of another user,
// a burst of requests whose replies nobody reads, and a stop that always
// ends, with nothing left behind.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "tests/control/ChannelFixture.h"
#include "tests/control/RawPeers.h"
#include "tests/support/BusHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

using namespace control_testing;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
// Stop wakes every thread at once; this only has to be far above that.
constexpr auto kStopBound = 5s;

// What a test needs to see that an entry was left alone.
struct Snapshot {
    int type = 0;
    int mode = -1;
    uid_t owner = 0;
    std::string linkTarget;
    std::string contents;
    bool operator==(const Snapshot& o) const {
        return type == o.type && mode == o.mode && owner == o.owner && linkTarget == o.linkTarget &&
               contents == o.contents;
    }
};

Snapshot snapshot(const std::string& path) {
    Snapshot s;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return s;
    s.type = st.st_mode & S_IFMT;
    s.mode = st.st_mode & 07777;
    s.owner = st.st_uid;
    if (S_ISLNK(st.st_mode))
        s.linkTarget = fs::read_symlink(path).string();
    if (S_ISREG(st.st_mode))
        s.contents = readFile(path);
    return s;
}

std::set<std::string> entriesBelow(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out.insert(e.path().string());
    return out;
}

// The channel's paths inside one folder of a case.
struct CasePaths {
    TempDir dir;
    std::string request() const { return dir.file("vnx"); }
    std::string response() const { return dir.file("vnx_response"); }
    std::string socketDir() const { return dir.file("vnx_ipc"); }
};

TEST_F(ChannelTest, StartRefusesWhatItDidNotMakeAndLeavesItUntouched) {
    // Entries of this process's own user: what another user leaves there is
    // the next test's.
    struct Case {
        const char* name;
        std::function<std::string(const CasePaths&)> plant;  // returns the planted path
    };
    const auto plainFile = [](const std::string& path) {
        writeFile(path, "keep me");
        return path;
    };
    const Case cases[] = {
        {"symbolic link as request FIFO",
         [](const CasePaths& p) {
             writeFile(p.dir.file("target"), "keep me");
             fs::create_symlink(p.dir.file("target"), p.request());
             return p.request();
         }},
        {"plain file as request FIFO", [&](const CasePaths& p) { return plainFile(p.request()); }},
        {"plain file as reply FIFO", [&](const CasePaths& p) { return plainFile(p.response()); }},
        {"symbolic link as socket folder",
         [](const CasePaths& p) {
             fs::create_directory(p.dir.file("elsewhere"));
             fs::create_directory_symlink(p.dir.file("elsewhere"), p.socketDir());
             return p.socketDir();
         }},
        {"plain file as socket folder",
         [&](const CasePaths& p) { return plainFile(p.socketDir()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CasePaths paths;
        setIpcPaths(paths.request(), paths.response(), paths.socketDir());
        const std::string planted = c.plant(paths);
        const Snapshot before = snapshot(planted);
        const std::set<std::string> entries = entriesBelow(paths.dir.path());

        LogCapture log;
        PosixIPCServer refused(&app, false);
        EXPECT_FALSE(refused.start());
        refused.stop();
        EXPECT_TRUE(log.contains(wxLOG_Error, "refusing to use it")) << log.text();
        EXPECT_TRUE(snapshot(planted) == before);
        // Whatever start had made before it met the planted entry is gone again.
        EXPECT_EQ(entriesBelow(paths.dir.path()), entries);
    }
}

TEST_F(ChannelTest, StartAsRootTakesItsPathsBackFromAnotherUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to own entries as uid 65534";
    // Any user could take these names in the shared /tmp before a daemon
    // starts; as root the server clears them away (never following them) and
    // says so, instead of refusing to start.
    struct Case {
        const char* name;
        std::function<std::string(const CasePaths&)> plant;  // returns the planted path
        bool movedAside;  // a folder with something in it is kept whole elsewhere
    };
    const auto ownedByNobody = [](const std::string& path) {
        EXPECT_EQ(lchown(path.c_str(), kNobody, kNobody), 0);
        return path;
    };
    const Case cases[] = {
        {"FIFO of another user as request FIFO",
         [&](const CasePaths& p) {
             mkfifo(p.request().c_str(), 0666);
             return ownedByNobody(p.request());
         },
         false},
        {"link of another user as request FIFO",
         [&](const CasePaths& p) {
             writeFile(p.dir.file("target"), "keep me");
             fs::create_symlink(p.dir.file("target"), p.request());
             return ownedByNobody(p.request());
         },
         false},
        {"plain file of another user as reply FIFO",
         [&](const CasePaths& p) {
             writeFile(p.response(), "theirs");
             return ownedByNobody(p.response());
         },
         false},
        {"empty socket folder of another user",
         [&](const CasePaths& p) {
             mkdir(p.socketDir().c_str(), 0777);
             return ownedByNobody(p.socketDir());
         },
         false},
        {"socket folder of another user with a file in it",
         [&](const CasePaths& p) {
             mkdir(p.socketDir().c_str(), 0777);
             writeFile(p.socketDir() + "/theirs", "keep me");
             ownedByNobody(p.socketDir() + "/theirs");
             return ownedByNobody(p.socketDir());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CasePaths paths;
        setIpcPaths(paths.request(), paths.response(), paths.socketDir());
        const std::string planted = c.plant(paths);

        LogCapture log;
        PosixIPCServer taken(&app, false);
        EXPECT_TRUE(taken.start());
        EXPECT_TRUE(log.contains(wxLOG_Warning, "belonged to user 65534")) << log.text();
        const Snapshot now = snapshot(planted);
        EXPECT_EQ(now.owner, 0u);
        EXPECT_EQ(now.mode, planted == paths.socketDir() ? 0700 : 0600);
        if (fs::exists(paths.dir.file("target"))) {
            EXPECT_EQ(readFile(paths.dir.file("target")), "keep me");
        }
        if (c.movedAside) {
            EXPECT_EQ(readFile(paths.socketDir() + ".foreign-65534-0/theirs"), "keep me");
        }
        taken.stop();
    }
}

TEST_F(ChannelTest, EntriesOfAnEarlierRunAreReusedWithOwnerOnlyModes) {
    ASSERT_EQ(mkfifo(requestPath().c_str(), 0600), 0);
    ASSERT_EQ(chmod(requestPath().c_str(), 0666), 0);
    ASSERT_EQ(mkfifo(responsePath().c_str(), 0600), 0);
    ASSERT_EQ(mkdir(socketDir().c_str(), 0700), 0);
    ASSERT_EQ(chmod(socketDir().c_str(), 0755), 0);
    {
        // A socket file left by a run that ended without cleaning up.
        UniqueFd stale(socket(AF_UNIX, SOCK_STREAM, 0));
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(stale.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ASSERT_TRUE(startServer());
    EXPECT_EQ(fileMode(requestPath()), 0600);
    EXPECT_EQ(fileMode(socketDir()), 0700);
    EXPECT_EQ(ask(Transport::Fifo, "VERSION").reply, "3.1.20.1");
    EXPECT_EQ(ask(Transport::Socket, "VERSION").reply, "3.1.20.1");
}

// Child side of the peer test: only system calls and stack buffers, since
// the parent has threads running. Writes "<reply>|" per request to `out`.
[[noreturn]] void askAsNobody(int out, const char* socketPath) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 ||
        getuid() != kNobody) {
        (void)!write(out, "SKIP", 4);
        _exit(0);
    }
    const char* const requests[] = {"IS SERVICE\x04", "VERSION\x04", "SHOW\x04"};
    for (const char* request : requests) {
        const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath, sizeof address.sun_path - 1);
        if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            (void)!write(out, "NO CONNECTION|", 14);
            continue;
        }
        (void)!send(sock, request, std::strlen(request), MSG_NOSIGNAL);
        char reply[256];
        ssize_t n;
        while ((n = recv(sock, reply, sizeof reply, 0)) > 0)
            (void)!write(out, reply, n);
        (void)!write(out, "|", 1);
        close(sock);
    }
    _exit(0);
}

TEST_F(ChannelTest, SocketPeerOfAnotherUserMayOnlyAskIsService) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as uid 65534";
    ASSERT_TRUE(startServer(/*isService=*/true));
    // The channel is owner-only; open just the way to the socket for the
    // other user, so its access level is what the test sees.
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(socketDir().c_str(), 0711), 0);
    ASSERT_EQ(chmod(socketPath().c_str(), 0666), 0);

    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    const std::string path = socketPath();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        askAsNobody(pipeFds[1], path.c_str());
    close(pipeFds[1]);
    UniqueFd fromChild(pipeFds[0]);
    ASSERT_EQ(fcntl(fromChild.get(), F_SETFL, O_NONBLOCK), 0);

    std::string output;
    const bool ended = pumpUntil([&] {
        char chunk[256];
        const ssize_t n = read(fromChild.get(), chunk, sizeof chunk);
        if (n > 0)
            output.append(chunk, n);
        return n == 0;
    });
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(ended);
    if (output == "SKIP")
        GTEST_SKIP() << "this system does not let root become uid 65534";
    EXPECT_EQ(output,
              "TRUE,NOAUTH|ERROR: Invalid access for action|ERROR: Invalid access for action|");
}

TEST_F(ChannelTest, StopEndsPromptlyWithASilentSocketClientConnected) {
    ASSERT_TRUE(startServer());
    UniqueFd silent = connectRawSocket(socketPath());
    ASSERT_TRUE(silent.valid());
    ASSERT_TRUE(pumpUntil([&] { return server->activeSocketClients() == 1; }));

    const auto begin = std::chrono::steady_clock::now();
    server->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, kStopBound);
    char byte;
    EXPECT_EQ(recv(silent.get(), &byte, 1, 0), 0);  // dropped without a reply
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(ChannelTest, StopAnswersARequestPendingOnTheMainThread) {
    for (Transport t : {Transport::Fifo, Transport::Socket}) {
        SCOPED_TRACE(transportName(t));
        ASSERT_TRUE(startServer());
        ClientResult result;
        std::thread client([&] { result = send(t, "VERSION"); });
        // Queued for the main thread, which is busy with this test instead.
        ASSERT_TRUE(waitUntil([&] { return server->pendingRequestCount() == 1; }));

        const auto begin = std::chrono::steady_clock::now();
        server->stop();
        EXPECT_LT(std::chrono::steady_clock::now() - begin, kStopBound);
        client.join();
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.reply, IPCServer::STOPPING_REPLY);
        pumpPending();  // the request's message finds no handler and is dropped
        EXPECT_TRUE(fs::is_empty(dir.path()));
        server.reset();
    }
}

// How many descriptors of this process refer to the file at `path`.
int descriptorsOn(const std::string& path) {
    struct stat wanted;
    if (stat(path.c_str(), &wanted) != 0)
        return 0;
    int count = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        struct stat st;
        if (stat(e.path().c_str(), &st) == 0 && st.st_dev == wanted.st_dev &&
            st.st_ino == wanted.st_ino)
            ++count;
    }
    return count;
}

TEST_F(ChannelTest, FifoClientsQueuedAtStopAreToldItIsShuttingDown) {
    ASSERT_TRUE(startServer());
    ClientResult holder;
    std::thread first([&] { holder = send(Transport::Fifo, "VERSION"); });
    // Its request waits for the main thread, which is busy with this test.
    ASSERT_TRUE(waitUntil([&] { return server->pendingRequestCount() == 1; }));
    constexpr int kQueued = 3;
    ClientResult queued[kQueued];
    std::vector<std::thread> clients;
    for (ClientResult& r : queued)
        clients.emplace_back([&r] { r = send(Transport::Fifo, "LIST"); });
    // Each has the request FIFO open and waits for the first one's exchange:
    // the server's descriptor, the first client's and theirs.
    ASSERT_TRUE(waitUntil([&] { return descriptorsOn(requestPath()) == 2 + kQueued; }));

    server->stop();
    first.join();
    for (std::thread& t : clients)
        t.join();
    EXPECT_TRUE(holder.ok) << holder.error;
    EXPECT_EQ(holder.reply, IPCServer::STOPPING_REPLY);
    // A client that got its request in before the server let go of the FIFO
    // has it answered; the others are told the same by their client.
    for (const ClientResult& r : queued)
        EXPECT_EQ(r.ok ? r.reply : r.error, IPCServer::STOPPING_REPLY) << r.ok;
    pumpPending();
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A writer that puts many requests into the request FIFO at once and never
// reads a reply held the channel for hours, each reply waiting for its
// reader, and our client's request waited behind them. Its lines are now
// dropped with one log line, and our client is answered at once.
TEST_F(ChannelTest, AFifoBurstWhoseRepliesAreNotReadDoesNotHoldTheChannel) {
    struct Case {
        const char* name;
        int lines;
    };
    // Fewer lines than may wait (the first reply left unread starts the
    // burst), and more (it starts at once); both far fewer than the hours.
    for (const Case& c : {Case{"within the waiting bound", 1000}, Case{"beyond it", 3000}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(startServer());
        std::atomic<int> run{0};
        server->addCommand("COUNT", [&run](const IPCServer::Request&) {
            ++run;
            return wxString("counted");
        });
        LogCapture log;
        std::string burst;
        for (int i = 0; i < c.lines; ++i)
            burst += "COUNT\n";
        {
            UniqueFd writer(open(requestPath().c_str(), O_WRONLY | O_CLOEXEC));
            ASSERT_TRUE(writer.valid());
            ASSERT_EQ(write(writer.get(), burst.data(), burst.size()),
                      static_cast<ssize_t>(burst.size()));
        }
        const auto begin = std::chrono::steady_clock::now();
        const ClientResult r = ask(Transport::Fifo, "VERSION");
        const auto took = std::chrono::steady_clock::now() - begin;
        EXPECT_EQ(r.reply, "3.1.20.1") << r.error;
        // A few seconds at most; the burst held the channel for hours.
        EXPECT_LT(took, 5s);

        // Every line of the burst was either run or dropped, nearly all dropped.
        const wxString mark = "request lines from the FIFO";
        ASSERT_TRUE(pumpUntil([&] { return log.contains(mark); })) << log.text();
        unsigned long dropped = 0;
        size_t lines = 0;
        for (const LogCapture::Record& record : log.records()) {
            if (record.text.Contains(mark)) {
                ++lines;
                std::sscanf(record.text.utf8_string().c_str(), "IPC Server dropped %lu", &dropped);
            }
        }
        EXPECT_EQ(lines, 1u) << log.text();
        EXPECT_EQ(run.load() + dropped, static_cast<unsigned long>(c.lines));
        EXPECT_LT(run.load(), c.lines / 10);

        // Plain requests are served again.
        const std::string req = requestPath();
        const std::string resp = responsePath();
        const std::string reply = whilePumping<std::string>(
            [&] { return scriptFifoExchange(req, resp, "VERSION\n"); }, server.get());
        EXPECT_EQ(reply, std::string("3.1.20.1\x01"));
        server->stop();
        server.reset();
    }
}

}  // namespace
