// The daemon refuses requests whose input its configuration cannot hold:
// the reply says so, nothing is written, and the next start finds the
// configuration whole. Requests meant to wear the channel down are refused
// or dropped at once.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#include "control/FifoExchange.h"
#include "control/PosixIO.h"
#include "control/UniqueFd.h"
#include "tests/app/DaemonSetup.h"
#include "tests/support/VnxSandbox.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

namespace {

TEST(DaemonBadInput, RefusedRequestsLeaveTheConfigurationAsItWas) {
    VnxSandbox sandbox;
    writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"}});
    ASSERT_TRUE(sandbox.startDaemon());
    const std::string ini = sandbox.home() + "/.Varnexa/vnx.ini";
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        // A carriage return or control character in a key would break its
        // line in the file ("'=' expected" at the next start, entry lost).
        {"CONFIG_WRITE_STRING,/Bad/K\rX,v", "ERROR: Invalid configuration key"},
        {"CONFIG_WRITE_STRING,/Bad\r[General]/K,v", "ERROR: Invalid configuration key"},
        {"CONFIG_WRITE_STRING,/Bad\n[General]/K,v", "ERROR: Invalid configuration key"},
        {"CONFIG_WRITE_BOOL,/Bad/K\x1bX,true", "ERROR: Invalid configuration key"},
        // 4294967297 read back as 1.
        {"CONFIG_WRITE_INT,/Transport/CompressionLimit,4294967297", "ERROR: Value out of range"},
        // An empty host was stored as ":18574", which failed every start.
        {"KNOWN HUB ADD,", "ERROR: Invalid address"},
        {"KNOWN HUB ADD,:18574", "ERROR: Invalid address"},
        {"HIDDEN HUB ADD,", "ERROR: Invalid address"},
    };
    const std::string before = readFile(ini);
    {
        // Over the socket, as the service front-end sends them: a line feed
        // is part of the request there.
        const SandboxChannel channel(sandbox);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.request);
            EXPECT_EQ(channel.ask(c.request), c.reply);
        }
        EXPECT_EQ(channel.ask("KNOWN HUB LIST"), "");
        EXPECT_EQ(channel.ask("HIDDEN HUB LIST"), "");
    }
    EXPECT_EQ(readFile(ini), before);
    // The command line ends with status 2 on such a reply.
    const ProcessResult r = sandbox.control("CONFIG_WRITE_STRING,/Bad/K\rX,v");
    EXPECT_TRUE(r.exitedWith(2)) << r;

    const ProcessResult daemon = sandbox.stopDaemon();
    EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
    ASSERT_TRUE(sandbox.startDaemon());
    EXPECT_THAT(readFile(sandbox.defaultLog()), Not(HasSubstr("expected")));
    EXPECT_EQ(sandbox.control("CONFIG_READ_STRING,/Settings/ClientId").out, "e2e-client\n");
    EXPECT_EQ(sandbox.control("CONFIG_READ_INT,/Transport/CompressionLimit,7").out, "7\n");
    const ProcessResult again = sandbox.stopDaemon();
    EXPECT_TRUE(again.exitedWith(0)) << again;
}

// A key of thousands of "." parts froze the daemon for seconds and cost
// hundreds of megabytes, and was logged whole; a mebibyte value was written
// to the file; a burst of FIFO requests whose replies nobody read kept the
// command line waiting for hours.
TEST(DaemonBadInput, ChannelAbuseIsRefusedOrDroppedAndTheCommandLineIsAnswered) {
    VnxSandbox sandbox;
    writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"}});
    ASSERT_TRUE(sandbox.startDaemon());
    const std::string ini = sandbox.home() + "/.Varnexa/vnx.ini";
    const std::string before = readFile(ini);
    std::string dots;
    for (int i = 0; i < 4000; ++i)
        dots += "/.";
    {
        const SandboxChannel channel(sandbox);
        EXPECT_EQ(channel.ask("CONFIG_WRITE_STRING," + dots + "/x,v"),
                  "ERROR: Configuration key longer than 1024 characters");
        EXPECT_EQ(channel.ask("CONFIG_WRITE_STRING,/Settings/Big," + std::string(1000000, 'v')),
                  "ERROR: Configuration value longer than 65536 characters");
    }
    // Compared whole but not printed whole: the fault wrote a mebibyte.
    EXPECT_TRUE(readFile(ini) == before) << readFile(ini).size() << " bytes";
    std::istringstream log(readFile(sandbox.defaultLog()));
    for (std::string line; std::getline(log, line);)
        EXPECT_LT(line.size(), 300u) << line.substr(0, 300);

    // Replies the writer never reads: the command line is answered all the same.
    std::string burst;
    for (int i = 0; i < 3000; ++i)
        burst += "VERSION\n";
    {
        const int fifo = open(sandbox.requestFifo().c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fifo, 0);
        EXPECT_EQ(write(fifo, burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
        close(fifo);
    }
    const ProcessResult r = sandbox.control("VERSION");
    EXPECT_TRUE(r.exitedWith(0)) << r;
    EXPECT_EQ(r.out, "3.1.20.1\n");
    EXPECT_LT(r.milliseconds, 10000) << r;
    EXPECT_TRUE(waitForText(sandbox.defaultLog(), "request lines from the FIFO"));

    const ProcessResult daemon = sandbox.stopDaemon();
    EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
}

// Writes the bytes into the FIFO as fast as its reader takes them, and
// counts the pauses of the writer after which the reader may have found the
// FIFO quiet: on a busy machine this thread may get no turn for a while.
// -1 when the writing failed or outlasted the deadline.
int writeCountingPauses(int fd, const std::string& bytes, std::chrono::milliseconds deadline) {
    // Well below the 200 ms after which the daemon takes a writer for quiet.
    constexpr auto kMayLookQuiet = 100ms;
    const auto end = posixio::Clock::now() + deadline;
    auto wrote = posixio::Clock::now();
    int pauses = 0;
    for (size_t done = 0; done < bytes.size();) {
        if (posixio::waitFor(fd, POLLOUT, end) != posixio::WaitResult::Ready)
            return -1;
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return -1;
        done += static_cast<size_t>(n);
        const auto now = posixio::Clock::now();
        if (now - wrote >= kMayLookQuiet)
            ++pauses;
        wrote = now;
    }
    return pauses;
}

// Lines tagged as our client tags them, written into the request FIFO by
// the hundred thousand: they were all queued (200,000 lines grew the daemon
// from 9.8 to 25.7 MB) and served one by one ahead of the command line's
// request. Now, while the writer goes on, its lines are dropped with one log
// line; once it is quiet only the newest few are served; and the command
// line is answered. A writer that pauses (this test on a busy machine) makes
// a burst of each stretch it wrote without one.
TEST(DaemonBadInput, AFloodOfTaggedRequestsIsDroppedAndTheCommandLineIsAnswered) {
    constexpr int kFloodLines = 100000;
    // The newest tagged lines the daemon keeps to serve: at most this many
    // are taken before a burst is seen and as many again once it has ended.
    constexpr size_t kKeptOfABurst = 4;
    // Queued whole, the flood's lines take some 10 MB under the sanitizer.
    constexpr long kAllowedGrowthKiB = 4 * 1024;
    reuseFreedMemoryInChildren();
    VnxSandbox sandbox;
    writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"}});
    ASSERT_TRUE(sandbox.startDaemon());
    ASSERT_TRUE(sandbox.control("VERSION").exitedWith(0));
    const long before = residentKiB(sandbox.daemonPid());

    const std::string line = fifoexchange::tagRequest("0123456789abcdef", "VERSION") + "\n";
    std::string flood;
    flood.reserve(line.size() * kFloodLines);
    for (int i = 0; i < kFloodLines; ++i)
        flood += line;
    int pauses = 0;
    {
        // Bounded, so that a daemon that takes the lines one by one fails
        // the test rather than hanging it.
        UniqueFd fifo(open(sandbox.requestFifo().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        ASSERT_TRUE(fifo.valid());
        pauses = writeCountingPauses(fifo.get(), flood, kDefaultDeadline);
        ASSERT_GE(pauses, 0);
    }
    const ProcessResult r = sandbox.control("VERSION");
    const long after = residentKiB(sandbox.daemonPid());
    EXPECT_TRUE(r.exitedWith(0)) << r;
    EXPECT_EQ(r.out, "3.1.20.1\n");
    EXPECT_LT(after - before, kAllowedGrowthKiB);

    // One line for each burst, which says how many of its lines were
    // dropped: all but the few kept to be served.
    EXPECT_TRUE(waitForText(sandbox.defaultLog(), "tagged request lines from the FIFO"));
    const std::string log = readFile(sandbox.defaultLog());
    const std::regex dropLine("dropped ([0-9]+) tagged request lines from the FIFO");
    size_t bursts = 0;
    size_t dropped = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), dropLine);
         it != std::sregex_iterator(); ++it) {
        ++bursts;
        dropped += std::stoul((*it)[1]);
    }
    std::cout << kFloodLines << " tagged lines: resident KiB before " << before << ", after "
              << after << "; answered in " << r.milliseconds << " ms; " << dropped << " dropped in "
              << bursts << " bursts, the writer paused " << pauses << " times\n";
    EXPECT_GE(bursts, 1u);
    EXPECT_LE(bursts, 1u + static_cast<size_t>(pauses)) << log;
    EXPECT_LE(dropped, static_cast<size_t>(kFloodLines));
    EXPECT_LE(kFloodLines - dropped, 2 * kKeptOfABurst * bursts) << log;

    const ProcessResult daemon = sandbox.stopDaemon();
    EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
}

}  // namespace
