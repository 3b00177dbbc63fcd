// What hubs announced by multicast DNS make the daemon log stays within a
// bound of its own: anyone on the network can announce hubs, and the client
// connects to them without asking. A first run that finds thirty hubs has
// each one's login written; a hundred hubs that keep connecting, failing and
// connecting again, each showing devices as held by this client and taking
// them away, leave a warning written before them in the log a quarter of an
// hour later. Their news had no bound in bytes: 120 such hubs rotated the
// log twice and the warning was gone after 15 s. The limiter's period runs
// at 2 s, so 15 periods stand for 15 minutes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/HubLineLimiter.h"
#include "core/ProcessHubLineLimiter.h"
#include "tests/app/DaemonSetup.h"
#include "tests/app/InProcessHubs.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/mdns/MdnsTestPublisher.h"
#include "tests/support/mdns/PrivateNetwork.h"
#include "tests/support/simhub/SimCertificate.h"
#include "tests/support/simhub/SimHubMessages.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPeriod = std::chrono::milliseconds(2000);
// The devices each failing hub shows as held by this client.
constexpr uint32_t kClaimedDevices = 16;

struct FoundCase {
    const char* name;
    size_t hubs;
    // The hubs close each connection after the login, show devices as held
    // here and take them away again and again, after a warning is written.
    bool failing;
};

void PrintTo(const FoundCase& c, std::ostream* out) {
    *out << c.name;
}

class FoundHubsLog : public ::testing::TestWithParam<FoundCase> {};

TEST_P(FoundHubsLog, StaysWithinItsBoundAndWritesAFirstRunsLogins) {
    const FoundCase& c = GetParam();
    VNX_ENTER_PRIVATE_NETWORK_OR_SKIP();
    simhub::ignoreSigpipe();
    const simhub::SimCertificate identity = simhub::makeSimCertificate();
    std::vector<std::unique_ptr<simhub::SimulatedHub>> hubs;
    std::vector<MdnsTestPublisher::Instance> announced;
    for (size_t number = 0; number < c.hubs; ++number) {
        simhub::SimHubOptions options;
        options.serial = "SIM-FOUND-" + std::to_string(number);
        options.name = "Found Hub " + std::to_string(number);
        options.uuid[14] = static_cast<uint8_t>(number >> 8);
        options.uuid[15] = static_cast<uint8_t>(number);
        options.certificatePem = identity.certificatePem;
        options.keyPem = identity.keyPem;
        options.devices.clear();
        if (c.failing) {
            options.fault = simhub::SimHubFault::ResetAfterLogin;
            for (uint32_t address = 1; address <= kClaimedDevices; ++address) {
                simhub::SimDevice device;
                device.address = address;
                device.product = "Claimed " + std::to_string(address);
                device.state = 3;
                device.holder = simhub::SimHolder{options.uuid, "found-test", {}, {}};
                options.devices.push_back(device);
            }
        }
        hubs.push_back(startSimulatedHub(options));
        ASSERT_TRUE(hubs.back());
        announced.push_back({options.name, "simhubs.local", "127.0.0.1", hubs.back()->port()});
    }
    MdnsTestPublisher publisher;
    ASSERT_EQ(publisher.start(announced), "");

    VnxSandbox sandbox;
    // The finder looks again every second, and a link the hub reset is
    // noticed within one.
    writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"},
                                {"/General/AutoRefreshLookupPeriod", "1"},
                                {"/Transport/KeepAlivePeriod", "1"}});
    RunOptions daemon;
    daemon.env = {std::string(ProcessHubLineLimiter::kPeriodVariable) + "=" +
                  std::to_string(kPeriod.count())};
    ASSERT_TRUE(sandbox.startDaemon({}, daemon));
    const SandboxChannel channel(sandbox);

    // A warning written once, before anything is found.
    const std::string warning = "CONFIG_WRITE_STRING refused";
    EXPECT_THAT(channel.ask("CONFIG_WRITE_STRING,/Settings/" + std::string(1100, 'k') + ",v"),
                HasSubstr("ERROR"));
    ASSERT_TRUE(waitUntil([&] { return wholeLog(sandbox).find(warning) != std::string::npos; }));
    EXPECT_EQ(channel.ask("AUTOFIND,ON"), "OK");

    if (!c.failing) {
        // Each hub's login is written.
        for (size_t number = 0; number < c.hubs; ++number) {
            const std::string serial = "SIM-FOUND-" + std::to_string(number);
            EXPECT_TRUE(waitUntil(
                [&] {
                    return wholeLog(sandbox).find(" logged in to hub " + serial + "\n") !=
                           std::string::npos;
                },
                std::chrono::minutes(2)))
                << serial;
        }
    } else {
        // Most hubs have been found before the quarter of an hour starts.
        ASSERT_TRUE(waitUntil(
            [&] {
                size_t found = 0;
                for (const auto& hub : hubs)
                    found += hub->handshakeCount() > 0 ? 1 : 0;
                return found >= c.hubs * 9 / 10;
            },
            std::chrono::minutes(2)));
        const auto end = Clock::now() + kPeriod * (HubLineLimiter::kWindowPeriods + 1);
        const auto every = std::chrono::milliseconds(250);
        for (auto next = Clock::now(); next < end; next += every) {
            for (const auto& hub : hubs) {
                for (uint32_t address = 1; address <= kClaimedDevices; ++address)
                    hub->sendToAll(simhub::buildDeviceUnbindAck(address, 2).get());
            }
            std::this_thread::sleep_until(next + every);
        }
        const std::string flooded = wholeLog(sandbox);
        std::cout << "log after the flood: " << flooded.size() << " bytes in both files\n";
        EXPECT_NE(flooded.find(warning), std::string::npos) << flooded.substr(0, 4000);
        // The flood is counted, not dropped unsaid.
        EXPECT_THAT(flooded, HasSubstr(" more "));
    }
    for (const auto& hub : hubs)
        hub->stop();
    const ProcessResult ended = sandbox.stopDaemon(std::chrono::minutes(2));
    EXPECT_TRUE(ended.exitedWith(0)) << ended;
}

const FoundCase kCases[] = {
    {"a first run that finds thirty hubs", 30, false},
    {"a hundred hubs that keep failing", 100, true},
};

std::string caseName(const ::testing::TestParamInfo<FoundCase>& info) {
    return info.index == 0 ? "FirstRun" : "FailingHubs";
}

INSTANTIATE_TEST_SUITE_P(Found, FoundHubsLog, ::testing::ValuesIn(kCases), caseName);

}  // namespace
