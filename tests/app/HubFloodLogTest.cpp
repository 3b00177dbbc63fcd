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

#include <algorithm>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/HubLineLimiter.h"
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
    // The first messages are written, the rest counted hub by hub: together
    // every message.
    const size_t written = occurrences(log, "Server message ");
    EXPECT_GE(written, 1u);
    EXPECT_LE(written, HubLineLimiter::kLinesAllHubs);
    size_t counted = 0;
    for (size_t i = 0; i < hubs.size(); ++i) {
        const std::regex count("\xe2\x80\xa6 ([0-9,]+) more messages like this from hub " +
                               std::string(names[i]) + " \\(" + hubs[i]->address() +
                               "\\) in the last minute");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(log, match, count)) << log;
        std::string digits = match[1];
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        counted += std::stoul(digits);
    }
    EXPECT_EQ(written + counted, size_t(kMessages) * hubs.size());
}

TEST(HubFloodLog, HubsThatKeepDroppingTheClientLeaveAnEarlierWarningInTheLog) {
    constexpr size_t kHubs = 30;
    // Some 370 bytes of lines each: twice what the two files hold.
    constexpr size_t kLogins = 360;
    hub_test::SimHubProcess hubs(
        {"--hubs", std::to_string(kHubs), "--name", "Dropping Hub", "--serial", "SIM-DROP",
         "--fault", "reset-after-login", "--report-logins"},
        kHubs);
    ASSERT_EQ(hubs.addresses().size(), kHubs) << hubs.banner();
    VnxSandbox sandbox;
    // The known hubs are reported again every second, and a link the hub
    // reset is noticed within one.
    writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"},
                                {"/General/AutoRefreshLookupPeriod", "1"},
                                {"/Transport/KeepAlivePeriod", "1"}});
    ASSERT_TRUE(sandbox.startDaemon());
    const SandboxChannel channel(sandbox);
    // A warning written once, before the hubs come.
    const std::string refusal = "CONFIG_WRITE_STRING refused";
    EXPECT_THAT(channel.ask("CONFIG_WRITE_STRING,/Settings/" + std::string(1100, 'k') + ",v"),
                HasSubstr("ERROR"));
    ASSERT_TRUE(waitForText(sandbox.defaultLog(), refusal));
    for (const std::string& address : hubs.addresses())
        EXPECT_EQ(channel.ask("KNOWN HUB ADD," + address), "OK");

    size_t logins = 0;
    while (logins < kLogins) {
        const std::string line = hubs.readLine(std::chrono::seconds(60));
        if (line.empty())
            break;
        logins += line.rfind("login ", 0) == 0;
    }
    EXPECT_EQ(logins, kLogins);
    const ProcessResult ended = sandbox.stopDaemon();
    EXPECT_TRUE(ended.exitedWith(0)) << ended;

    const std::string log = wholeLog(sandbox);
    EXPECT_NE(log.find(refusal), std::string::npos) << log.substr(0, 2000);
    // The connections' lines of each hub beyond its few are counted, by
    // its address (named with the hub's name when it had told it).
    const std::regex countLine("more connection lines like this from hub [^\n]*?([0-9.]+:[0-9]+)");
    std::set<std::string> counted;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), countLine);
         it != std::sregex_iterator(); ++it) {
        counted.insert((*it)[1]);
    }
    EXPECT_EQ(counted, std::set<std::string>(hubs.addresses().begin(), hubs.addresses().end()));
}

}  // namespace
