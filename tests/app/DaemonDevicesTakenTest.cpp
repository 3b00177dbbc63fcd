// Devices this client uses, taken by another client, against the built
// daemon: the user's after-unbind hook runs once for each, never more at
// once than the hook runner's bound, and each one is named in the log
// whatever the hub's connection wrote before. What a hub says of devices
// this client never asked for starts nothing and is only a repeat in the
// log: 2,000 unbind acknowledgements for such a device had started 2,000
// shells, and a hub that showed devices as held here had each "kicked off"
// written as its news.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/HubLineLimiter.h"
#include "core/ProcessHubLineLimiter.h"
#include "core/ShellHookRunner.h"
#include "tests/app/DaemonSetup.h"
#include "tests/app/InProcessHubs.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/simhub/SimCertificate.h"
#include "tests/support/simhub/SimHubMessages.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;

namespace {

constexpr auto kPeriod = std::chrono::milliseconds(2000);

// The hub's devices 1..n, free, products "Device 1" ...; or, with
// `claimedHere`, "Claimed 1" ..., shown as held by this client (which never
// asked for them).
std::vector<simhub::SimDevice> devices(uint32_t n, const std::array<uint8_t, 16>& hubUuid,
                                       bool claimedHere) {
    std::vector<simhub::SimDevice> out;
    for (uint32_t address = 1; address <= n; ++address) {
        simhub::SimDevice device;
        device.address = address;
        device.group = 1;
        device.product = (claimedHere ? "Claimed " : "Device ") + std::to_string(address);
        if (claimedHere) {
            device.state = 3;
            device.holder = simhub::SimHolder{hubUuid, "flood-test", {}, {}};
        }
        out.push_back(device);
    }
    return out;
}

// The hook processes that have started (each wrote its pid) and are alive.
size_t aliveHooks(const std::string& pids) {
    std::istringstream lines(readFile(pids));
    size_t alive = 0;
    for (pid_t pid; lines >> pid;)
        alive += kill(pid, 0) == 0 ? 1 : 0;
    return alive;
}

size_t linesIn(const std::string& path) {
    const std::string text = readFile(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(DaemonDevicesTaken, HooksAndLinesFollowTheDevicesThisClientUses) {
    simhub::ignoreSigpipe();
    const simhub::SimCertificate identity = simhub::makeSimCertificate();
    constexpr uint32_t kUsed = 20;
    constexpr uint32_t kUnasked = kUsed + 1;  // a device of the hub nobody here used
    constexpr uint32_t kClaimed = 40;

    simhub::SimHubOptions lab;
    lab.serial = "SIM-LAB";
    lab.name = "Lab Hub";
    lab.devices = devices(kUnasked, lab.uuid, false);
    simhub::SimHubOptions claiming;
    claiming.serial = "SIM-CLAIMING";
    claiming.name = "Claiming Hub";
    claiming.uuid[15] = 0x42;
    claiming.devices = devices(kClaimed, claiming.uuid, true);
    std::vector<std::unique_ptr<simhub::SimulatedHub>> hubs;
    for (simhub::SimHubOptions* options : {&lab, &claiming}) {
        options->certificatePem = identity.certificatePem;
        options->keyPem = identity.keyPem;
        hubs.push_back(startSimulatedHub(*options));
        ASSERT_TRUE(hubs.back());
    }
    simhub::SimulatedHub& labHub = *hubs[0];
    simhub::SimulatedHub& claimingHub = *hubs[1];

    VnxSandbox sandbox;
    const std::string pids = sandbox.file("hook.pids");
    const std::string ran = sandbox.file("hook.ran");
    const std::string release = sandbox.file("release");
    // Each run notes itself, then takes as long as the test wants.
    const std::string longHook = "echo $$ >> '" + pids + "'; echo ran >> '" + ran +
                                 "'; while [ ! -e '" + release + "' ]; do sleep 0.1; done";
    const std::string unaskedHook = "echo unasked >> '" + ran + "'";
    writeDaemonConfig(
        sandbox, {{"/General/AutoFind", "0"},
                  {"/Settings/ManualHubs", hubAddresses(hubs)},
                  {"/Events/onClientAfterUnbind.SIM-LAB", longHook},
                  {"/Events/onClientAfterUnbind.SIM-CLAIMING", unaskedHook},
                  {"/Events/onClientAfterUnbind.1234.5678." + std::to_string(kUnasked) + ".SIM-LAB",
                   unaskedHook}});
    RunOptions daemon;
    daemon.env = {std::string(ProcessHubLineLimiter::kPeriodVariable) + "=" +
                  std::to_string(kPeriod.count())};
    ASSERT_TRUE(sandbox.startDaemon({}, daemon));
    const std::string log = sandbox.defaultLog();
    ASSERT_TRUE(waitForText(log, "logged in to hub SIM-LAB")) << readFile(log);
    ASSERT_TRUE(waitForText(log, "logged in to hub SIM-CLAIMING")) << readFile(log);

    const SandboxChannel channel(sandbox);
    for (uint32_t address = 1; address <= kUsed; ++address)
        ASSERT_EQ(channel.ask("CONNECT DEVICE,Lab Hub." + std::to_string(address)), "OK")
            << address;

    // Unasked acknowledgements: for a device of the hub this client never
    // used, and for each device a hub shows as held here.
    const ProtocolMsgPtr unasked = simhub::buildDeviceUnbindAck(kUnasked, 2);
    for (int ack = 0; ack < 2000; ++ack)
        labHub.sendToAll(unasked.get());
    for (int round = 0; round < 3; ++round) {
        for (uint32_t address = 1; address <= kClaimed; ++address)
            claimingHub.sendToAll(simhub::buildDeviceUnbindAck(address, 2).get());
    }

    // Another client takes the devices this client uses, one after another;
    // each hook takes long.
    for (uint32_t address = 1; address <= kUsed; ++address)
        labHub.giveDeviceToAnotherClient(address);
    // Each device taken is named: the daemon has handled every unbind.
    ASSERT_TRUE(waitUntil([&] {
        return occurrences(readFile(log), "You were just kicked off 'Device ") >= kUsed;
    })) << readFile(log);
    ASSERT_TRUE(waitUntil([&] { return linesIn(pids) == ShellHookRunner::kMostRunning; }))
        << readFile(pids);
    EXPECT_EQ(aliveHooks(pids), ShellHookRunner::kMostRunning);
    // A hub's second word on a device it has taken runs nothing more.
    labHub.sendToAll(simhub::buildDeviceUnbindAck(1, 2).get());

    writeFile(release, "");
    size_t mostAlive = 0;
    EXPECT_TRUE(waitUntil([&] {
        mostAlive = std::max(mostAlive, aliveHooks(pids));
        return linesIn(ran) >= kUsed;
    })) << readFile(ran);
    EXPECT_LE(mostAlive, ShellHookRunner::kMostRunning);
    const ProcessResult ended = sandbox.stopDaemon();
    EXPECT_TRUE(ended.exitedWith(0)) << ended;

    // Once for each device taken, none for the others.
    std::string eachOnce;
    for (uint32_t address = 1; address <= kUsed; ++address)
        eachOnce += "ran\n";
    EXPECT_EQ(readFile(ran), eachOnce);
    const std::string written = wholeLog(sandbox);
    for (uint32_t address = 1; address <= kUsed; ++address)
        EXPECT_EQ(occurrences(written, "You were just kicked off 'Device " +
                                           std::to_string(address) + "'\n"),
                  1u)
            << address;
    // The claiming hub's are repeats: a few written, the rest counted.
    const size_t claimedWritten = occurrences(written, "You were just kicked off 'Claimed ");
    EXPECT_LE(claimedWritten, 2 * HubLineLimiter::kLinesPerHub) << written;
    EXPECT_EQ(claimedWritten + countedLines(written, "record", "records"), 3 * kClaimed) << written;
}

}  // namespace
