// The command set of a daemon connected to a hub: the built vnxmanager in a
// sandbox, steered by the command-line controller as a user would, with the
// standalone simulated hub (vnx-simhub) listed as its known hub. Starting
// the two is the slow part, so each test runs a whole table of commands of
// one kind against one daemon and one hub.
//
// The daemon runs its real client driver against the sandbox's vhci_hcd,
// whose control files are plain files: a device the hub binds is attached
// (the attach file holds what the driver wrote) and detached on release, so
// a device's "OK" is the hub's confirmation end to end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <sstream>

#include "control/IPCClient.h"
#include "core/PlatformInfo.h"
#include "core/ProcessHubLineLimiter.h"
#include "tests/app/DaemonSetup.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"

using namespace app_test;
using namespace testing_support;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kUpper = "ERROR: Invalid address\n";
const char* const kLower = "ERROR: invalid address\n";
const char* const kXmlRefused = "ERROR:XML load failed\n";
// How the listing marks device 3, which another client holds.
const char* const kTakenMark = "(In-use by:other-client at 127.0.0.7)";

// Exit codes of the controller: the reply "OK" (or any text), "FAILED", "ERROR...".
constexpr int kAnswered = 0;
constexpr int kFailed = 1;
constexpr int kError = 2;

struct Case {
    std::string request;
    std::string reply;
    int exitCode;
};

// The block as the full listing embeds it: every line indented by n, empty
// lines dropped; and the line that counts the seconds of the connection left
// out, since it moves between two requests.
std::string embedded(const std::string& block, size_t n) {
    std::istringstream lines(block);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.rfind("CONNECTED FOR:", 0) != 0)
            out += std::string(n, ' ') + line + "\n";
    }
    return out;
}

std::string withoutConnectedFor(const std::string& listing) {
    std::istringstream lines(listing);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("CONNECTED FOR:") == std::string::npos)
            out += line + "\n";
    }
    return out;
}

class DaemonHubCommands : public ::testing::Test {
protected:
    // The hub "Lab Hub" (serial SIM-CMD) with groups 0 to 2 and devices 1 to
    // 3, device n in group n - 1, with the daemon connected to it and the
    // hub's records in its model.
    void startWith(const std::vector<std::string>& hubArgs, const Settings& settings) {
        std::vector<std::string> args = {"--serial",      "SIM-CMD", "--name",       "Lab Hub",
                                         "--groups",      "3",       "--devices",    "3",
                                         "--first-group", "0",       "--group-name", ""};
        args.insert(args.end(), hubArgs.begin(), hubArgs.end());
        hub = std::make_unique<hub_test::SimHubProcess>(args);
        ASSERT_NE(hub->port(), 0) << hub->banner();
        Settings all = {{"/Settings/ManualHubs", hub->address()},
                        {"/General/AutoFind", "0"},
                        {"/Transport/ConnectErrorCloseDelayMs", "100"}};
        all.insert(all.end(), settings.begin(), settings.end());
        writeDaemonConfig(sandbox, all);
        saved = platformInfo();
        setIpcPaths(sandbox.requestFifo(), sandbox.responseFifo(), sandbox.ipcDir() + "/vnx_ipc");
        // A hub's lines about its connections are held to a few a period;
        // with a period of a second every line the tests wait for shows.
        RunOptions daemon;
        daemon.env = {std::string(ProcessHubLineLimiter::kPeriodVariable) + "=1000"};
        ASSERT_TRUE(sandbox.startDaemon({}, daemon));
        // The hub's last record.
        ASSERT_TRUE(waitForReply(sandbox, "LIST", "Sim Device 3 (Lab Hub.3)")) << log();
    }

    // Binds of group 2 are taken in by the hub and never answered; device 3
    // (in group 2) is held by another client, so the hub refuses its binds.
    void startWithHeldItems() { startWith({"--silent-group", "2", "--taken-device", "3"}, {}); }

    void TearDown() override {
        if (sandbox.daemonPid() > 0) {
            const ProcessResult daemon = sandbox.stopDaemon();
            EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
        }
        if (!saved.ipcRequestPath.empty())
            setIpcPaths(saved.ipcRequestPath, saved.ipcResponsePath, saved.ipcSocketDir);
    }

    void expectReplies(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.request);
            const ProcessResult r = sandbox.control(c.request);
            EXPECT_EQ(r.out, c.reply);
            EXPECT_TRUE(r.exitedWith(c.exitCode)) << r;
        }
    }

    // One request over the channel's socket, as the service front-end sends
    // it, on a thread of its own. The controller's FIFO pair serves one
    // request at a time, so one that waits out its deadline there would hold
    // up every other; the socket serves each connection on its own thread.
    static std::future<std::string> sendOverSocket(const std::string& request) {
        return std::async(std::launch::async, [request] {
            const Result<wxString> answer = sendSocketRequest(request);
            return answer ? answer.value().utf8_string()
                          : "(no reply: " + answer.error().utf8_string() + ")";
        });
    }

    // No use was abandoned and every device found a port of vhci_hcd.
    void expectNoUseTrouble() const {
        const std::string written = log();
        EXPECT_THAT(written, Not(HasSubstr("abandoned")));
        EXPECT_THAT(written, Not(HasSubstr("Error attaching")));
        EXPECT_THAT(written, Not(HasSubstr("free ports")));
    }

    std::string reply(const std::string& request) { return sandbox.control(request).out; }
    std::string log() const { return readFile(sandbox.defaultLog()); }
    std::string listed() const { return " Lab Hub (" + hub->address() + ")\n"; }

    VnxSandbox sandbox;
    std::unique_ptr<hub_test::SimHubProcess> hub;
    PlatformInfo saved;
};

TEST_F(DaemonHubCommands, UseAndReleaseOfTheHubsItems) {
    startWithHeldItems();
    EXPECT_EQ(reply("LIST"), " Varnexa Manager, below are the available devices:\n\n" + listed() +
                                 "     (Lab Hub.2) \n"
                                 "        Sim Device 3 (Lab Hub.3) " +
                                 kTakenMark +
                                 "\n"
                                 "     (Lab Hub.1) \n"
                                 "        Sim Device 2 (Lab Hub.2) \n"
                                 "     (Lab Hub.0) \n"
                                 "        Sim Device 1 (Lab Hub.1) \n"
                                 "\n* means Autoconnect enabled, + means Autoconnect inherited\n"
                                 "Autofind: disabled\n"
                                 "Autoconnect All: disabled\n"
                                 "Varnexa Manager is running as a service\n");

    // Requests that no record confirms, both waiting out their deadline at
    // once while the rest of the table runs: the hub never answers the
    // group's bind and refuses the held device's.
    const auto slowStart = Clock::now();
    const std::vector<std::string> unconfirmed = {"CONNECT GROUP,Lab Hub.2",
                                                  "CONNECT DEVICE,Lab Hub.3"};
    std::vector<std::future<std::string>> pending;
    for (const std::string& request : unconfirmed)
        pending.push_back(sendOverSocket(request));

    // Uses and releases answer as soon as the hub's record shows them. The
    // device goes to the first free high-speed port of vhci_hcd ("<port>
    // <socket> <device id> <speed>", high speed being 3) and leaves it on
    // release.
    const std::string attach = sandbox.vhciFolder() + "/attach";
    const std::string detach = sandbox.vhciFolder() + "/detach";
    EXPECT_EQ(reply("CONNECT DEVICE,Lab Hub.1"), "OK\n");
    EXPECT_TRUE(waitUntil([&] { return !readFile(attach).empty(); }));
    EXPECT_THAT(readFile(attach), MatchesRegex("0 [0-9]+ [0-9]+ 3"));
    EXPECT_THAT(reply("LIST"), HasSubstr("\n        Sim Device 1 (Lab Hub.1) (In-use by you)\n"));
    EXPECT_THAT(reply("DEVICE INFO,Lab Hub.1"), EndsWith("\nIN USE BY: YOU\n"));
    EXPECT_EQ(reply("DISCONNECT DEVICE,4294967297"), "OK\n");
    EXPECT_TRUE(waitUntil([&] { return readFile(detach) == "0"; })) << readFile(detach);

    // A group's devices are used with it, and stay in use when it is
    // released.
    const std::string groupInfo = "ADDRESS: Lab Hub.1\nGROUP: 1\nPORTS: \nAUTOCONNECT: disabled\n";
    expectReplies({
        {"CONNECT GROUP,lab hub.1", "OK\n", kAnswered},
        {"GROUP INFO,Lab Hub.1", groupInfo + "IN USE BY: YOU\n", kAnswered},
    });
    EXPECT_TRUE(waitForReply(sandbox, "DEVICE INFO,Lab Hub.2", "IN USE BY: YOU"));
    expectReplies({
        {"DISCONNECT GROUP,LAB HUB.1", "OK\n", kAnswered},
        {"GROUP INFO,Lab Hub.1", groupInfo + "IN USE BY: NO ONE\n", kAnswered},
        {"DISCONNECT DEVICE,Lab Hub.2", "OK\n", kAnswered},
    });

    // A payload through EVT reaches the hub as the use command does; the
    // ids of another class, 0, negative ones and a document without an
    // element are refused.
    expectReplies({
        {"EVT,<QualifiedGroupPayload eventId=\"65\" group=\"1\" connectionId=\"1\"/>", "OK\n",
         kAnswered},
        {"EVT,<QualifiedGroupPayload eventId=\"64\" group=\"1\" connectionId=\"1\"/>", kXmlRefused,
         kError},
        {"EVT,<QualifiedGroupPayload eventId=\"0\" group=\"1\" connectionId=\"1\"/>", kXmlRefused,
         kError},
        {"EVT,<QualifiedGroupPayload eventId=\"-65\" group=\"1\" connectionId=\"1\"/>", kXmlRefused,
         kError},
        {"EVT,<!-- QualifiedGroupPayload eventId=\"65\" -->", kXmlRefused, kError},
    });
    EXPECT_TRUE(waitForReply(sandbox, "GROUP INFO,Lab Hub.1", "IN USE BY: YOU"));
    EXPECT_TRUE(waitForReply(sandbox, "DEVICE INFO,Lab Hub.2", "IN USE BY: YOU"));
    EXPECT_EQ(reply("EVT,<QualifiedGroupPayload eventId=\"66\" group=\"1\" connectionId=\"1\"/>"),
              "OK\n");
    EXPECT_TRUE(waitForReply(sandbox, "GROUP INFO,Lab Hub.1", "IN USE BY: NO ONE"));
    EXPECT_EQ(reply("DISCONNECT DEVICE,Lab Hub.2"), "OK\n");

    for (size_t i = 0; i < pending.size(); ++i) {
        SCOPED_TRACE(unconfirmed[i]);
        EXPECT_EQ(pending[i].get(), "FAILED");
    }
    EXPECT_GE(Clock::now() - slowStart, std::chrono::milliseconds(3900));
    // Nothing changed for them: the other client still holds device 3.
    EXPECT_THAT(reply("DEVICE INFO,Lab Hub.3"),
                EndsWith("IN USE BY: other-client AT 127.0.0.7 (other-host)\n"));
    EXPECT_THAT(reply("GROUP INFO,Lab Hub.2"), EndsWith("IN USE BY: NO ONE\n"));
    expectNoUseTrouble();
}

TEST_F(DaemonHubCommands, InformationAndAddressesOfTheHubsItems) {
    startWithHeldItems();
    // Addresses by the hub's reported name, ignoring case, or by number
    // (connection 1 in the bits above 32), each command with its own error text.
    const std::string deviceInfo = reply("DEVICE INFO,Lab Hub.1");
    EXPECT_EQ(deviceInfo,
              "ADDRESS: Lab Hub.1\nVENDOR: Sim Vendor\nVENDOR ID: 0x1234\nPRODUCT: Sim Device 1\n"
              "PRODUCT ID: 0x5678\nSERIAL: SERIAL1\nAUTOCONNECT: disabled\nIN USE BY: NO ONE\n");
    const std::string hubInfo = reply("HUB INFO,lab hub");
    EXPECT_THAT(hubInfo, StartsWith("NAME: Lab Hub\nMODEL: Simulated Hub\nVERSION: simhub 1\n"
                                    "STATE: Active (secure)\n"));
    EXPECT_THAT(hubInfo, HasSubstr("\nPORT: " + std::to_string(hub->port()) + "\n"));
    EXPECT_THAT(hubInfo, HasSubstr("\nCONNECTION ID: 1\nINTERFACE: eth0\n"
                                   "SERIAL NUMBER: SIM-CMD\nAUTOCONNECT: disabled\n"));
    expectReplies({
        {"DEVICE INFO,lab hub.1", deviceInfo, kAnswered},
        {"DEVICE INFO,4294967297", deviceInfo, kAnswered},
        {"DEVICE INFO,Lab Hub.3",
         "ADDRESS: Lab Hub.3\nVENDOR: Sim Vendor\nVENDOR ID: 0x1234\nPRODUCT: Sim Device 3\n"
         "PRODUCT ID: 0x5678\nSERIAL: SERIAL3\nAUTOCONNECT: disabled\n"
         "IN USE BY: other-client AT 127.0.0.7 (other-host)\n",
         kAnswered},
        {"CONNECT DEVICE,Lab Hub.-1", kUpper, kError},
        {"CONNECT DEVICE,Lab Hub. 1", kUpper, kError},
        {"CONNECT DEVICE,Lab Hubb.1", kUpper, kError},
        {"CONNECT DEVICE,Lab Hub.4294967297", kUpper, kError},
        {"DISCONNECT DEVICE,Lab Hub.1x", kLower, kError},
        {"DEVICE INFO,Lab Hub.", kLower, kError},
        {"DEVICE NAME,Lab Hub.0x1,Disk", kUpper, kError},
        {"CONNECT GROUP,Lab Hub.0", kUpper, kError},
        {"CONNECT GROUP,1", kUpper, kError},
        {"DISCONNECT GROUP,Lab Hub.256", kLower, kError},
        {"GROUP INFO,Lab Hub.0", kLower, kError},
        {"GROUP NAME,Lab Hub.300,Bench", kUpper, kError},
        {"HUB INFO,Lab", kLower, kError},
        {"AUTOCONNECT HUB,Lab Hub.1", kUpper, kError},
        {"AUTOCONNECT CLEAR HUB,No Such Hub", kUpper, kError},
        {"AUTOCONNECT GROUP,Lab Hub.0", kUpper, kError},
        {"AUTOCONNECT CLEAR GROUP,Lab Hub.x", kUpper, kError},
    });

    // The full listing embeds each of those blocks under its line.
    const std::string full = reply("LIST FULL");
    std::string expectedFull = " Varnexa Manager, below are the available devices:\n\n" + listed() +
                               embedded(hubInfo, 2) + "\n";
    const struct {
        int group;
        std::vector<int> devices;
    } tree[] = {{2, {3}}, {1, {2}}, {0, {1}}};
    for (const auto& g : tree) {
        const std::string address = "Lab Hub." + std::to_string(g.group);
        // Group 0 has no group address of its own: its block is built the
        // same way, under the address the listing gives it.
        const std::string block =
            g.group == 0 ? "ADDRESS: Lab Hub.0\nGROUP: 0\nPORTS: \nAUTOCONNECT: disabled\n"
                           "IN USE BY: NO ONE\n"
                         : reply("GROUP INFO," + address);
        expectedFull += "     (" + address + ") \n" + embedded(block, 6) + "\n";
        for (int d : g.devices) {
            const std::string device = "Lab Hub." + std::to_string(d);
            expectedFull += "        Sim Device " + std::to_string(d) + " (" + device + ") " +
                            (d == 3 ? kTakenMark : "") + "\n" +
                            embedded(reply("DEVICE INFO," + device), 10) + "\n";
        }
    }
    expectedFull +=
        "\n* means Autoconnect enabled, + means Autoconnect inherited\n"
        "Autofind: disabled\nAutoconnect All: disabled\nVarnexa Manager is running as a service\n";
    EXPECT_EQ(withoutConnectedFor(full), expectedFull);
    EXPECT_THAT(full, HasSubstr("\n  CONNECTED FOR: "));

    // The connection's peer and the hub certificate pinned at the first login.
    EXPECT_EQ(reply("GET_CONNECTION_IP_AS_STRING,1"), "127.0.0.1\n");
    EXPECT_THAT(reply("GET_SSL_PEER_INFO_STRING,1"), HasSubstr("CN=Lab Hub"));
    expectReplies({
        {"CERT_LIST,vnxcerts", "SIM-CMD.pem\n", kAnswered},
        {"CERT_ADD,../x.pem,x", "ERROR\n", kError},
    });
    EXPECT_FALSE(fileExists(sandbox.home() + "/x.pem"));
    expectNoUseTrouble();
}

TEST_F(DaemonHubCommands, AutoUseOfTheHubsItems) {
    startWithHeldItems();
    // Auto-use: the setting of the hub's serial ends in the state asked
    // for, and a free group is taken at once.
    expectReplies({
        {"AUTOCONNECT GROUP,Lab Hub.1", "OK\n", kAnswered},
        {"AUTOCONNECT GROUP,Lab Hub.1", "OK\n", kAnswered},
        {"CONFIG_READ_STRING,/AutoConnect/SIM-CMD.1", "1\n", kAnswered},
    });
    EXPECT_TRUE(waitForReply(sandbox, "LIST",
                             "\n*    (Lab Hub.1) (In-use by you)\n"
                             "+       Sim Device 2 (Lab Hub.2) (In-use by you)\n"));
    expectReplies({
        {"AUTOCONNECT CLEAR GROUP,Lab Hub.1", "OK\n", kAnswered},
        {"CONFIG_READ_STRING,/AutoConnect/SIM-CMD.1", "0\n", kAnswered},
        {"AUTOCONNECT HUB,LAB HUB", "OK\n", kAnswered},
        {"CONFIG_READ_STRING,/AutoShare/SIM-CMD", "1\n", kAnswered},
    });
    EXPECT_THAT(reply("LIST"), HasSubstr("\n*Lab Hub (" + hub->address() + ")\n"));
    expectReplies({
        {"AUTOCONNECT CLEAR HUB,Lab Hub", "OK\n", kAnswered},
        {"CONFIG_READ_STRING,/AutoShare/SIM-CMD", "0\n", kAnswered},
        {"AUTOCONNECT ALL", "OK\n", kAnswered},
        {"CONFIG_READ_STRING,/AutoShare/All", "1\n", kAnswered},
    });
    EXPECT_THAT(reply("LIST"), StartsWith("*Varnexa Manager, below are the available devices:"));
    expectReplies({
        {"AUTOCONNECT ALL,off", "OK\n", kAnswered},
        {"AUTOCONNECT ALL,off", "OK\n", kAnswered},
        {"CONFIG_READ_STRING,/AutoShare/All", "0\n", kAnswered},
        {"AUTOCONNECT CLEAR ALL", "OK\n", kAnswered},
        {"CONFIG_READ_STRING,/AutoShare/All,gone", "gone\n", kAnswered},
        {"CONFIG_READ_STRING,/AutoShare/SIM-CMD,gone", "gone\n", kAnswered},
        {"CONFIG_READ_STRING,/AutoConnect/SIM-CMD.1,gone", "gone\n", kAnswered},
    });
    expectNoUseTrouble();
}

TEST_F(DaemonHubCommands, KnownAndHiddenHubListsConnectAndCloseTheHub) {
    startWith({}, {{"/General/AutoRefreshLookupPeriod", "1"}});
    const std::string entry = hub->address();
    const std::string loggedIn = "logged in to hub SIM-CMD";
    const std::string closed = " to " + entry + " closed";
    EXPECT_EQ(reply("KNOWN HUB LIST"), entry + "\n");
    EXPECT_THAT(reply("LIST"), HasSubstr(listed()));

    // A second entry comes and goes; the connected hub stays.
    expectReplies({
        {"KNOWN HUB ADD,127.0.0.1:9", "OK\n", kAnswered},
        {"KNOWN HUB LIST", entry + "\n127.0.0.1:9\n", kAnswered},
        {"KNOWN HUB REMOVE,127.0.0.1:9", "OK\n", kAnswered},
        {"KNOWN HUB LIST", entry + "\n", kAnswered},
    });

    // Removing the hub's entry closes its connection; adding it again
    // connects at once.
    EXPECT_EQ(reply("KNOWN HUB REMOVE," + entry), "OK\n");
    EXPECT_TRUE(waitForText(sandbox.defaultLog(), closed)) << log();
    EXPECT_EQ(reply("KNOWN HUB LIST"), "\n");
    EXPECT_THAT(reply("LIST"), Not(HasSubstr(listed())));
    EXPECT_EQ(reply("KNOWN HUB ADD," + entry), "OK\n");
    EXPECT_TRUE(waitForText(sandbox.defaultLog(), loggedIn, 2)) << log();
    EXPECT_TRUE(waitForReply(sandbox, "LIST", listed()));
    EXPECT_EQ(reply("KNOWN HUB LIST"), entry + "\n");

    // Hiding it closes its connection, and the finder's next report of the
    // known hub is refused; unhiding lets the next report connect it again.
    EXPECT_EQ(reply("HIDDEN HUB LIST"), "\n");
    EXPECT_EQ(reply("HIDDEN HUB ADD," + entry), "OK\n");
    EXPECT_EQ(reply("HIDDEN HUB LIST"), entry + "\n");
    EXPECT_TRUE(waitForText(sandbox.defaultLog(), closed, 2)) << log();
    EXPECT_TRUE(waitForText(sandbox.defaultLog(), "Hub " + entry + " is hidden")) << log();
    EXPECT_THAT(reply("LIST"), Not(HasSubstr(listed())));
    EXPECT_EQ(reply("KNOWN HUB LIST"), entry + "\n");
    EXPECT_EQ(reply("HIDDEN HUB REMOVE," + entry), "OK\n");
    EXPECT_EQ(reply("HIDDEN HUB LIST"), "\n");
    EXPECT_TRUE(waitForText(sandbox.defaultLog(), loggedIn, 3)) << log();
    EXPECT_TRUE(waitForReply(sandbox, "LIST", listed()));
}

}  // namespace
