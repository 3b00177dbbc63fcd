// What is new about hubs is written, whatever else the hubs make the log
// hold: a start with a hundred hubs writes every hub's connection, the
// certificate it registers and its login (the same after a restart); a hub
// the user removes and adds again has each login written; a hub added while
// known hubs that are down, or refused for their certificates, keep failing
// has its lines written, its refusal too. Held to one store that all hubs'
// lines of a kind shared, a start with 50 hubs lost a fifth of its logins
// and a known hub's changed certificate was never written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/ProcessHubLineLimiter.h"
#include "tests/app/DaemonSetup.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"

using namespace app_test;
using namespace testing_support;

namespace {

bool waitForLogged(const VnxSandbox& sandbox, const std::string& text, size_t times = 1) {
    return waitUntil([&] { return occurrences(wholeLog(sandbox), text) >= times; });
}

// A count line of held lines begins with an ellipsis.
bool hasCountLine(const std::string& log, const std::string& of = " more ") {
    for (size_t at = log.find("\xe2\x80\xa6 "); at != std::string::npos;
         at = log.find("\xe2\x80\xa6 ", at + 1)) {
        const size_t end = log.find('\n', at);
        if (log.substr(at, end - at).find(of) != std::string::npos)
            return true;
    }
    return false;
}

// Pins another certificate (the client's own) for the hub's serial.
void pinAnotherCertificate(const VnxSandbox& sandbox, const std::string& serial) {
    const std::string pins = sandbox.home() + "/.Varnexa/vnxcerts";
    mkdir(pins.c_str(), 0700);
    writeFile(pins + "/" + serial + ".pem", readFile(sandbox.file("client.pem")));
}

TEST(HubLogNews, AStartWithAHundredHubsWritesEveryHubsLinesEachRun) {
    constexpr size_t kHubs = 100;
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
    pinAnotherCertificate(sandbox, "SIM-REPINNED");

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(sandbox.startDaemon());
        for (size_t hub = 1; hub <= kHubs; ++hub) {
            const std::string serial = "SIM-OFFICE-" + std::to_string(hub);
            EXPECT_TRUE(waitForLogged(sandbox, " logged in to hub " + serial + "\n")) << serial;
        }
        EXPECT_TRUE(
            waitForLogged(sandbox, "Invalid certificate provided by server SIM-REPINNED. ("));
        if (run == 1) {
            // The first hub, removed and, once its connection has closed,
            // added again: each close and login is written.
            const std::string first = hubs.addresses()[0];
            const SandboxChannel channel(sandbox);
            for (int again = 1; again <= kAddedAgain; ++again) {
                EXPECT_EQ(channel.ask("KNOWN HUB REMOVE," + first), "OK");
                EXPECT_TRUE(waitForLogged(sandbox, " to " + first + " closed\n", size_t(again)));
                EXPECT_EQ(channel.ask("KNOWN HUB ADD," + first), "OK");
                EXPECT_TRUE(
                    waitForLogged(sandbox, " logged in to hub SIM-OFFICE-1\n", size_t(again) + 1));
            }
        }
        const ProcessResult ended = sandbox.stopDaemon();
        EXPECT_TRUE(ended.exitedWith(0)) << ended;

        const std::string text = wholeLog(sandbox);
        for (const std::string& address : hubs.addresses())
            EXPECT_THAT(text, ::testing::HasSubstr(address + " connected as connection "));
        // The certificates are registered at the first run, and pinned after.
        EXPECT_EQ(occurrences(text, "Registered the certificate of hub SIM-OFFICE-"),
                  run == 1 ? kHubs : 0u);
        EXPECT_EQ(occurrences(text, " logged in to hub SIM-OFFICE-"),
                  kHubs + (run == 1 ? kAddedAgain : 0));
        EXPECT_FALSE(hasCountLine(text)) << text;
        // Each run's log on its own.
        std::rename(sandbox.defaultLog().c_str(), (sandbox.defaultLog() + ".run").c_str());
        std::remove((sandbox.defaultLog() + ".0").c_str());
    }
}

// A port nothing listens on: a known hub that is down.
std::string downAddress() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::string();
    }
    ::close(socket);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// Known hubs that fail at every refresh (down, or refused for their
// certificates) keep writing the same lines, and their repeats soon fill
// what the log takes of repeats; a hub the user adds then still has its
// lines written, its login or its refusal.
TEST(HubLogNews, AHubAddedWhileKnownHubsKeepFailingHasItsLines) {
    struct Case {
        const char* name;
        bool failingHubsRefused;  // else down
        bool addedRepinned;       // its pinned certificate no longer matches
        const char* addedLine;
    };
    const Case cases[] = {
        {"50 hubs down, a good hub added", false, false, " logged in to hub SIM-ADDED\n"},
        {"100 hubs refused, a known hub whose certificate changed", true, true,
         "Invalid certificate provided by server SIM-ADDED. (Cert DOES NOT match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<hub_test::SimHubProcess> refused;
        std::vector<std::string> failing;
        if (c.failingHubsRefused) {
            refused = std::make_unique<hub_test::SimHubProcess>(
                std::vector<std::string>{"--hubs", "100", "--name", "Refused Hub", "--serial",
                                         "SIM-REFUSED", "--devices", "0"},
                100);
            ASSERT_EQ(refused->addresses().size(), 100u) << refused->banner();
            failing = refused->addresses();
        } else {
            for (int hub = 0; hub < 50; ++hub)
                failing.push_back(downAddress());
        }
        hub_test::SimHubProcess added({"--serial", "SIM-ADDED", "--name", "Added Hub"});
        ASSERT_NE(added.port(), 0) << added.banner();
        VnxSandbox sandbox;
        std::string known;
        for (const std::string& address : failing)
            known += (known.empty() ? "" : ",") + address;
        // Refused hubs: no certificate of a new hub is taken.
        writeDaemonConfig(sandbox,
                          {{"/General/AutoFind", "0"},
                           {"/General/AutoRefreshLookupPeriod", "1"},
                           {"/General/AutoRegisterHubCert", c.failingHubsRefused ? "0" : "1"},
                           {"/Settings/ManualHubs", known}});
        if (c.addedRepinned)
            pinAnotherCertificate(sandbox, "SIM-ADDED");
        RunOptions daemon;
        daemon.env = {std::string(ProcessHubLineLimiter::kPeriodVariable) + "=2000"};
        ASSERT_TRUE(sandbox.startDaemon({}, daemon));
        // The failing hubs' repeats are being counted.
        ASSERT_TRUE(waitUntil([&] { return hasCountLine(wholeLog(sandbox), " more "); }))
            << wholeLog(sandbox).substr(0, 4000);
        {
            const SandboxChannel channel(sandbox);
            EXPECT_EQ(channel.ask("KNOWN HUB ADD," + added.address()), "OK");
        }
        EXPECT_TRUE(waitForLogged(sandbox, c.addedLine)) << wholeLog(sandbox);
        if (!c.addedRepinned) {
            EXPECT_THAT(wholeLog(sandbox),
                        ::testing::HasSubstr(added.address() + " connected as connection "));
        }
        const ProcessResult ended = sandbox.stopDaemon();
        EXPECT_TRUE(ended.exitedWith(0)) << ended;
    }
}

}  // namespace
