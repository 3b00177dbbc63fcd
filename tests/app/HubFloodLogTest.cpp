// Hubs that flood the daemon with long messages for the user. Each message
// was logged, cut to what a box shows (4 KiB), so 150 of them rotated the
// log until the note that the hub's texts are cut was gone from both files.
// Now a hub's lines of a kind are written a few times a minute and then
// counted: after the flood the log still holds its first lines, the note,
// and for each hub a line with the count of the rest (written at the latest
// when the daemon stops, so the test waits for no minute to pass).
//
// Hubs that drop the client after each login flood the log as well, with
// the lines of each connection (connected, the client certificate, logged
// in, disconnected, closed): 30 such hubs pushed a warning out of both files
// within two minutes. Those lines are held the same way, a hub known by its
// address across its connections.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/HubLineLimiter.h"
#include "core/ProcessHubLineLimiter.h"
#include "tests/app/DaemonSetup.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;

namespace {

// The log with the part it rotated away before it.
std::string wholeLog(const VnxSandbox& sandbox) {
    return readFile(sandbox.defaultLog() + ".0") + readFile(sandbox.defaultLog());
}

TEST(HubFloodLog, TheLogKeepsTheFloodsFirstLinesItsNoteAndACountOfTheRest) {
    constexpr int kMessages = 100;  // from each hub
    // Longer than a box shows, so each is cut and the note written.
    constexpr int kTextBytes = 5000;
    const char* const names[] = {"Flood Hub A", "Flood Hub B"};
    std::vector<std::unique_ptr<hub_test::SimHubProcess>> hubs;
    for (const char* name : names) {
        hubs.push_back(std::make_unique<hub_test::SimHubProcess>(std::vector<std::string>{
            "--serial", std::string("SIM-") + name[10], "--name", name, "--server-message",
            std::to_string(kTextBytes), "--server-messages", std::to_string(kMessages),
            // After the messages: a short notice, which the daemon logs as
            // a line of another kind, so the test knows the flood is handled.
            "--notice", "64"}));
        ASSERT_NE(hubs.back()->port(), 0) << hubs.back()->banner();
    }
    VnxSandbox sandbox;
    writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"}});
    ASSERT_TRUE(sandbox.startDaemon());
    {
        const SandboxChannel channel(sandbox);
        for (const auto& hub : hubs)
            EXPECT_EQ(channel.ask("KNOWN HUB ADD," + hub->address()), "OK");
    }
    EXPECT_TRUE(waitUntil([&] { return occurrences(wholeLog(sandbox), "Notice 1 ") == 2; }))
        << wholeLog(sandbox);
    const ProcessResult ended = sandbox.stopDaemon();
    EXPECT_TRUE(ended.exitedWith(0)) << ended;

    const std::string log = wholeLog(sandbox);
    // The start of the run and the note of each connection are still there.
    EXPECT_THAT(log, HasSubstr("Logging to "));
    EXPECT_EQ(occurrences(log, "bytes from the hub is shown cut to its first"), 2u) << log;
    // The first messages are written, the rest counted in one line that
    // names both hubs: together every message.
    const size_t written = occurrences(log, "Server message ");
    EXPECT_GE(written, 1u);
    EXPECT_LE(written, HubLineLimiter::limitsOf(HubLineKind::Message).storeLines);
    const std::regex count("\xe2\x80\xa6 ([0-9,]+) more messages like this from ([^\n]*)");
    size_t counted = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), count);
         it != std::sregex_iterator(); ++it) {
        std::string digits = (*it)[1];
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        counted += std::stoul(digits);
        for (size_t i = 0; i < hubs.size(); ++i) {
            EXPECT_THAT((*it)[2].str(), HasSubstr("hub " + std::string(names[i]) + " (" +
                                                  hubs[i]->address() + ")"));
        }
    }
    EXPECT_EQ(written + counted, size_t(kMessages) * hubs.size());
}

// A daemon started with tens of known hubs, nothing hostile, writes every
// hub's connection and login, each login of a hub the user removes and adds
// again a few times a minute, and every hub's close when the hubs go away,
// with no count line. A hub whose certificate no longer matches its pin has
// its refusal written the first time, whatever the other lines did.
TEST(HubFloodLog, OrdinaryUseWritesEveryHubsLinesAndTheFirstRefusal) {
    constexpr size_t kHubs = 30;
    constexpr int kAddedAgain = 3;
    hub_test::SimHubProcess hubs({"--hubs", std::to_string(kHubs), "--name", "Office Hub",
                                  "--serial", "SIM-OFFICE", "--devices", "0"},
                                 kHubs);
    ASSERT_EQ(hubs.addresses().size(), kHubs) << hubs.banner();
    hub_test::SimHubProcess repinned({"--serial", "SIM-REPINNED", "--name", "Repinned Hub"});
    ASSERT_NE(repinned.port(), 0) << repinned.banner();
    VnxSandbox sandbox;
    std::string known = repinned.address();
    for (const std::string& address : hubs.addresses())
        known += "," + address;
    writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"}, {"/Settings/ManualHubs", known}});
    // The pin of the hub holds another certificate (the client's own).
    const std::string pins = sandbox.home() + "/.Varnexa/vnxcerts";
    ASSERT_EQ(mkdir(pins.c_str(), 0700), 0);
    writeFile(pins + "/SIM-REPINNED.pem", readFile(sandbox.file("client.pem")));
    ASSERT_TRUE(sandbox.startDaemon());
    const std::string log = sandbox.defaultLog();

    for (size_t hub = 1; hub <= kHubs; ++hub) {
        const std::string serial = "SIM-OFFICE-" + std::to_string(hub);
        EXPECT_TRUE(waitForText(log, " logged in to hub " + serial + "\n")) << serial;
    }
    EXPECT_TRUE(waitForText(log, "Invalid certificate provided by server SIM-REPINNED. ("))
        << wholeLog(sandbox);

    // The first hub, removed and, once its connection has closed, added
    // again: each close and login is written.
    const std::string first = hubs.addresses()[0];
    {
        const SandboxChannel channel(sandbox);
        for (int again = 1; again <= kAddedAgain; ++again) {
            EXPECT_EQ(channel.ask("KNOWN HUB REMOVE," + first), "OK");
            EXPECT_TRUE(waitForText(log, " to " + first + " closed\n", size_t(again))) << again;
            EXPECT_EQ(channel.ask("KNOWN HUB ADD," + first), "OK");
            EXPECT_TRUE(waitForText(log, " logged in to hub SIM-OFFICE-1\n", size_t(again) + 1))
                << again;
        }
    }
    // The hubs go away: each connection's close is written.
    EXPECT_NE(hubs.stop(SIGKILL), -1);
    for (const std::string& address : hubs.addresses()) {
        EXPECT_TRUE(waitForText(log, " to " + address + " closed\n",
                                address == first ? kAddedAgain + 1 : 1))
            << address;
    }
    const ProcessResult ended = sandbox.stopDaemon();
    EXPECT_TRUE(ended.exitedWith(0)) << ended;

    const std::string text = wholeLog(sandbox);
    EXPECT_EQ(occurrences(text, " logged in to hub SIM-OFFICE-"), kHubs + kAddedAgain) << text;
    EXPECT_EQ(occurrences(text, " more connection "), 0u) << text;
}

// Hubs that drop the client after each login, and are connected again every
// second, flood the log with the lines of each connection (its certificate
// registered, connected, the client certificate, logged in, disconnected,
// closed): 30 such hubs pushed a warning out of both files within two
// minutes; 100 did with a count line for each hub every period; 600 did
// with the count lines written at the shut-down alone. Whatever their
// number, what they make the log hold in 200 s, counts and shut-down
// included, stays within what the two files keep. The limiter's period is a
// fifth of a minute here, so 40 s stand for 200.
class DroppingHubsFlood : public ::testing::TestWithParam<size_t> {};

TEST_P(DroppingHubsFlood, LeaveAnEarlierWarningInTheLog) {
    const size_t kHubs = GetParam();
    constexpr auto kRun = std::chrono::seconds(40);
    hub_test::SimHubProcess hubs(
        {"--hubs", std::to_string(kHubs), "--name", "Dropping Hub", "--serial", "SIM-DROP",
         "--devices", "0", "--fault", "reset-after-login", "--report-logins"},
        kHubs);
    ASSERT_EQ(hubs.addresses().size(), kHubs) << hubs.banner();
    VnxSandbox sandbox;
    // The known hubs are reported again every second, and a link the hub
    // reset is noticed within one.
    writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"},
                                {"/General/AutoRefreshLookupPeriod", "1"},
                                {"/Transport/KeepAlivePeriod", "1"}});
    RunOptions daemon;
    daemon.env = {std::string(ProcessHubLineLimiter::kPeriodVariable) + "=12000"};
    ASSERT_TRUE(sandbox.startDaemon({}, daemon));
    const std::string refusal = "CONFIG_WRITE_STRING refused";
    {
        const SandboxChannel channel(sandbox);
        // A warning written once, before the hubs come.
        EXPECT_THAT(channel.ask("CONFIG_WRITE_STRING,/Settings/" + std::string(1100, 'k') + ",v"),
                    HasSubstr("ERROR"));
        ASSERT_TRUE(waitForText(sandbox.defaultLog(), refusal));
        // All hubs at once: the finder reads its list at each refresh.
        std::string known;
        for (const std::string& address : hubs.addresses())
            known += (known.empty() ? "" : ",") + address;
        EXPECT_EQ(channel.ask("CONFIG_WRITE_STRING,/Settings/ManualHubs," + known), "OK");
    }

    size_t logins = 0;
    const auto end = std::chrono::steady_clock::now() + kRun;
    for (auto now = std::chrono::steady_clock::now(); now < end;
         now = std::chrono::steady_clock::now()) {
        const std::string line =
            hubs.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(end - now));
        logins += line.rfind("login ", 0) == 0;
    }
    // Unheld, the lines of these logins alone would rotate both files away
    // (some 400 bytes each).
    EXPECT_GE(logins, 180u);
    // Ended as a service manager ends it: the channel of a daemon this busy
    // may answer later than a command waits.
    ASSERT_EQ(kill(sandbox.daemonPid(), SIGTERM), 0);
    // A liveness margin: the shut-down waits for 600 connections to end.
    const ProcessResult ended = sandbox.waitForDaemonExit(std::chrono::minutes(2));
    EXPECT_TRUE(ended.exitedWith(0)) << ended;

    const std::string log = wholeLog(sandbox);
    EXPECT_NE(log.find(refusal), std::string::npos) << log.substr(0, 4000);
    // The held lines are counted, many hubs in one line.
    EXPECT_THAT(log, HasSubstr(" more connection lines like this from "));
}

INSTANTIATE_TEST_SUITE_P(Hubs, DroppingHubsFlood, ::testing::Values(30, 100, 600));

}  // namespace
