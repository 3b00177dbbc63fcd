// Auto-find end to end: in a private network, simulated hubs over TLS are
// announced by multicast DNS under the hubs' service type; the daemon, with
// no hub listed, finds one once auto-find is switched on over its channel,
// connects and logs in, and its finder stops when auto-find is switched off:
// it holds no multicast-DNS socket any more, the periodic refresh does not
// wake it, and a hub announced meanwhile is found only when auto-find is
// switched on again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "tests/app/DaemonSetup.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/mdns/MdnsTestPublisher.h"
#include "tests/support/mdns/PrivateNetwork.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// How many UDP sockets on the multicast-DNS port (5353) the process holds:
// its descriptors matched against its network's socket tables.
size_t mdnsSocketsOf(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::set<std::string> inodes;
    for (const char* table : {"/net/udp", "/net/udp6"}) {
        std::istringstream lines(readFile(proc + table));
        std::string line;
        std::getline(lines, line);  // the heading
        while (std::getline(lines, line)) {
            // sl local remote st tx:rx tr:when retrnsmt uid timeout inode
            std::istringstream fields(line);
            std::string field[10];
            for (std::string& f : field)
                fields >> f;
            const std::string& local = field[1];
            if (local.size() > 5 && local.compare(local.size() - 5, 5, ":14E9") == 0)
                inodes.insert("socket:[" + field[9] + "]");
        }
    }
    size_t n = 0;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", error)) {
        std::error_code unreadable;
        n += inodes.count(std::filesystem::read_symlink(fd.path(), unreadable).string());
    }
    return n;
}

// Waits for n more periodic refreshes: the console daemon marks each in the
// next client-state document, and asks every finder to refresh as it does.
bool waitForRefreshes(VnxSandbox& sandbox, int n) {
    for (int seen = 0; seen < n; ++seen) {
        if (!waitForReply(sandbox, "GET FULL STATE", "<clear_connections/>"))
            return false;
    }
    return true;
}

TEST(DaemonAutoFind, ConnectsToAnAnnouncedHubAndStopsLookingWhenSwitchedOff) {
    // The hubs, the announcements and the daemon all live in the namespace.
    VNX_ENTER_PRIVATE_NETWORK_OR_SKIP();
    hub_test::SimHubProcess hub({"--serial", "SIM-MDNS", "--name", "Announced Hub"});
    ASSERT_NE(hub.port(), 0) << hub.banner();
    MdnsTestPublisher publisher;
    ASSERT_EQ(publisher.start({{"Announced Hub", "simhubs.local", "127.0.0.1", hub.port()}}), "");

    VnxSandbox sandbox;
    // Browse periods outlast the test, so switching off ends a running one;
    // refreshes come every second.
    writeDaemonConfig(sandbox, {{"/General/AutoFind", "1"},
                                {"/General/BonjourLookupTimeout", "255"},
                                {"/General/AutoRefreshLookupPeriod", "1"}});
    ASSERT_TRUE(sandbox.startDaemon());
    const pid_t daemon = sandbox.daemonPid();
    const std::string log = sandbox.defaultLog();
    // Every start switches auto-find off, whatever the file said; refreshes
    // do not wake the finder.
    EXPECT_EQ(sandbox.control("CONFIG_READ_BOOL,/General/AutoFind").out, "FALSE\n");
    EXPECT_THAT(sandbox.control("LIST").out, HasSubstr("\nAutofind: disabled\n"));
    ASSERT_TRUE(waitForRefreshes(sandbox, 2));
    EXPECT_EQ(mdnsSocketsOf(daemon), 0u);
    EXPECT_THAT(readFile(log), Not(HasSubstr("Auto-find using")));

    EXPECT_EQ(sandbox.control("AUTOFIND,ON").out, "OK\n");
    EXPECT_TRUE(waitForText(log, "Auto-find using Bonjour SSL - on")) << readFile(log);
    EXPECT_TRUE(waitForText(log, hub.address() + " connected as connection 1 (secure)"))
        << readFile(log);
    EXPECT_TRUE(waitForText(log, "Connection 1 logged in to hub SIM-MDNS")) << readFile(log);
    EXPECT_TRUE(waitForReply(sandbox, "HUB INFO,Announced Hub", "\nSTATE: Active (secure)\n"));
    const std::string list = sandbox.control("LIST").out;
    EXPECT_THAT(list, HasSubstr("\n Announced Hub (" + hub.address() + ")\n"));
    EXPECT_THAT(list, HasSubstr("\nAutofind: enabled\n"));
    EXPECT_EQ(sandbox.control("CONFIG_READ_BOOL,/General/AutoFind").out, "TRUE\n");
    // A refresh may open the finder's sockets anew: seen between two looks
    // at the tables, it holds none for a moment.
    EXPECT_TRUE(waitUntil([&] { return mdnsSocketsOf(daemon) > 0; }));
    // "ON" again changes nothing.
    EXPECT_EQ(sandbox.control("AUTOFIND,on").out, "OK\n");

    EXPECT_EQ(sandbox.control("AUTOFIND,OFF").out, "OK\n");
    EXPECT_TRUE(waitForText(log, "Auto-find using Bonjour SSL - off")) << readFile(log);
    EXPECT_EQ(sandbox.control("CONFIG_READ_BOOL,/General/AutoFind").out, "FALSE\n");
    EXPECT_THAT(sandbox.control("LIST").out, HasSubstr("\nAutofind: disabled\n"));
    EXPECT_TRUE(waitUntil([&] { return mdnsSocketsOf(daemon) == 0; }));

    // A hub announced now is not found: the refreshes leave the finder off.
    hub_test::SimHubProcess late({"--serial", "SIM-LATE", "--name", "Late Hub"});
    ASSERT_NE(late.port(), 0) << late.banner();
    // One publishing stack at a time, and the two hubs on one host: names
    // announced twice collide.
    publisher.stop();
    ASSERT_EQ(publisher.start({{"Announced Hub", "simhubs.local", "127.0.0.1", hub.port()},
                               {"Late Hub", "simhubs.local", "127.0.0.1", late.port()}}),
              "");
    ASSERT_TRUE(waitForRefreshes(sandbox, 2));
    EXPECT_EQ(mdnsSocketsOf(daemon), 0u);
    EXPECT_THAT(sandbox.control("LIST").out, Not(HasSubstr("Late Hub")));
    // What was found stays connected.
    EXPECT_THAT(sandbox.control("HUB INFO,Announced Hub").out,
                HasSubstr("\nSTATE: Active (secure)\n"));
    EXPECT_EQ(occurrences(readFile(log), "Auto-find using Bonjour SSL - on"), 1u);

    // The plain toggle switches it on again, and the late hub is found.
    EXPECT_EQ(sandbox.control("AUTOFIND").out, "OK\n");
    EXPECT_TRUE(waitForText(log, "Connection 2 logged in to hub SIM-LATE")) << readFile(log);
    EXPECT_TRUE(waitForReply(sandbox, "LIST", "\n Late Hub (" + late.address() + ")\n"));
    EXPECT_EQ(occurrences(readFile(log), "Auto-find using Bonjour SSL - on"), 2u);

    const ProcessResult stopped = sandbox.stopDaemon();
    EXPECT_TRUE(stopped.exitedWith(0)) << stopped;
    // Each browse period ended with the stop, not by a wait that gave up on it.
    EXPECT_THAT(readFile(log), Not(HasSubstr("DNSLookup thread timed out")));
}

}  // namespace
