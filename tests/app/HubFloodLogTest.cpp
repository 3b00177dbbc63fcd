// What hubs repeat is counted, within one bound for all kinds and all hubs
// made from the log's size, so that no flood pushes a line written before
// it out of the log within a quarter of an hour; a hub added when a flood
// has stopped has its lines written at once.
//
// Held by a store of each kind, the kinds together wrote more than the log
// keeps: a hub sending a long message and a notice every 2 s pushed a
// warning out of both files in 180 s; "kicked off" lines were not held at
// all (2,000 unasked acknowledgements emptied the log in two seconds); and
// count lines with long multibyte names left the store owing for minutes
// after a flood. Each case runs the limiter's period at 2 s, so 15 periods
// stand for 15 minutes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/HubLineLimiter.h"
#include "core/ProcessHubLineLimiter.h"
#include "tests/app/DaemonSetup.h"
#include "tests/app/InProcessHubs.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/simhub/SimCertificate.h"
#include "tests/support/simhub/SimHubMessages.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPeriod = std::chrono::milliseconds(2000);

bool waitForLogged(const VnxSandbox& sandbox, const std::string& text) {
    return waitUntil([&] { return wholeLog(sandbox).find(text) != std::string::npos; });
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
            "--report-streamed"}));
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
    // Each hub tells when the daemon has read all it sent.
    for (const auto& hub : hubs)
        EXPECT_THAT(hub->readLine(), HasSubstr("streamed "));
    const ProcessResult ended = sandbox.stopDaemon();
    EXPECT_TRUE(ended.exitedWith(0)) << ended;

    const std::string log = wholeLog(sandbox);
    // The start of the run and the note of each connection are still there.
    EXPECT_THAT(log, HasSubstr("Logging to "));
    EXPECT_EQ(occurrences(log, "bytes from the hub is shown cut to its first"), 2u) << log;
    // The first messages are written, the rest counted in a line that names
    // both hubs: together every message.
    const size_t written = occurrences(log, "Server message ");
    EXPECT_GE(written, 1u);
    EXPECT_LE(written, HubLineLimiter::kBurstBytes / kTextBytes + 1);
    EXPECT_EQ(written + countedLines(log, "message", "messages"), size_t(kMessages) * hubs.size())
        << log;
    for (const char* name : names)
        EXPECT_THAT(log, HasSubstr("hub " + std::string(name) + " ("));
}

// One hub of a flood: made in the test's process, with the count of the
// logins it took.
struct FloodHub {
    std::unique_ptr<simhub::SimulatedHub> hub;
    std::shared_ptr<std::atomic<size_t>> logins = std::make_shared<std::atomic<size_t>>(0);
    bool refused = false;  // its pin holds another certificate
};

struct FloodCase {
    const char* name;
    size_t hubs;
    // Shapes hub `number`'s options; true when its pin is to hold another
    // certificate, so that it is refused at each connection.
    std::function<bool(size_t number, simhub::SimHubOptions& options)> shape;
    // What the test makes hub `number` send at each tick of the flood, and
    // how many ticks a second.
    std::function<void(size_t number, simhub::SimulatedHub& hub)> tick;
    int ticksPerSecond;
    // A line the first tick writes as news, waited for before the flood:
    // the daemon then holds what the flood is about.
    const char* primed = nullptr;
};

// A text of three-byte characters filling `bytes`.
std::string multibyte(size_t bytes) {
    std::string text;
    while (text.size() + 3 <= bytes)
        text += "\xe6\xbc\xa2";
    return text;
}

void dropping(simhub::SimHubOptions& options) {
    options.fault = simhub::SimHubFault::ResetAfterLogin;
    options.devices.clear();
}

const FloodCase kFloods[] = {
    {"30 hubs that close each connection after the login", 30,
     [](size_t, simhub::SimHubOptions& o) {
         dropping(o);
         return false;
     },
     nullptr, 0},
    {"50 hubs with long multibyte names that close each connection", 50,
     [](size_t number, simhub::SimHubOptions& o) {
         dropping(o);
         o.name = multibyte(120) + " " + std::to_string(number);
         return false;
     },
     nullptr, 0},
    {"30 hubs that mix reconnects, refusals, texts and malformed records", 30,
     [](size_t number, simhub::SimHubOptions& o) {
         if (number % 3 == 0)
             dropping(o);
         return number % 3 == 1;
     },
     [](size_t number, simhub::SimulatedHub& hub) {
         if (number % 3 != 2)
             return;
         hub.sendToAll(
             simhub::buildServerMessage(simhub::filledText("Server message ", 4000)).get());
         hub.sendToAll(simhub::buildServerNotice(simhub::filledText("Notice ", 4000)).get());
         hub.sendToAll(simhub::buildHeaderOnly(MSG_DEVICE_INFO).get());
     },
     2},
    {"one hub's long message and notice every half second", 1,
     [](size_t, simhub::SimHubOptions&) { return false; },
     [](size_t, simhub::SimulatedHub& hub) {
         hub.sendToAll(
             simhub::buildServerMessage(simhub::filledText("Server message ", 4000)).get());
         hub.sendToAll(simhub::buildServerNotice(simhub::filledText("Notice ", 4000)).get());
     },
     2},
    {"one hub's 2,000 unasked \"kicked off\" a second", 1,
     [](size_t, simhub::SimHubOptions& o) {
         // The device this client holds, as after a use.
         o.devices.resize(1);
         o.devices[0].state = 3;
         o.devices[0].holder = simhub::SimHolder{o.uuid, "flood-test", {}, {}};
         return false;
     },
     [](size_t, simhub::SimulatedHub& hub) {
         const ProtocolMsgPtr kicked = simhub::buildDeviceUnbindAck(1, 2);
         for (int ack = 0; ack < 20; ++ack)
             hub.sendToAll(kicked.get());
     },
     100, "You were just kicked off 'Sim Device'"},
};

void PrintTo(const FloodCase& c, std::ostream* out) {
    *out << c.name;
}

class HubFlood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(HubFlood, KeepsAnEarlierWarningAndTheNextHubsLines) {
    const FloodCase& c = GetParam();
    simhub::ignoreSigpipe();
    // One certificate for all: a key each would cost the start seconds.
    const simhub::SimCertificate identity = simhub::makeSimCertificate();
    std::vector<FloodHub> hubs(c.hubs);
    std::vector<std::string> refusedSerials;
    std::string known;
    for (size_t number = 0; number < c.hubs; ++number) {
        simhub::SimHubOptions options;
        options.serial = "SIM-FLOOD-" + std::to_string(number);
        options.name = "Flood Hub " + std::to_string(number);
        options.uuid[15] = static_cast<uint8_t>(number);
        options.certificatePem = identity.certificatePem;
        options.keyPem = identity.keyPem;
        hubs[number].refused = c.shape(number, options);
        if (hubs[number].refused)
            refusedSerials.push_back(options.serial);
        options.onLoginComplete = [logins = hubs[number].logins] { ++*logins; };
        hubs[number].hub = startSimulatedHub(options);
        ASSERT_TRUE(hubs[number].hub);
        known += (known.empty() ? "" : ",") + hubAddress(*hubs[number].hub);
    }
    VnxSandbox sandbox;
    // The known hubs are reported again every second, and a link the hub
    // reset is noticed within one.
    writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"},
                                {"/General/AutoRefreshLookupPeriod", "1"},
                                {"/Transport/KeepAlivePeriod", "1"},
                                {"/Settings/ManualHubs", known}});
    const std::string pins = sandbox.home() + "/.Varnexa/vnxcerts";
    mkdir(pins.c_str(), 0700);
    for (const std::string& serial : refusedSerials)
        writeFile(pins + "/" + serial + ".pem", readFile(sandbox.file("client.pem")));
    RunOptions daemon;
    daemon.env = {std::string(ProcessHubLineLimiter::kPeriodVariable) + "=" +
                  std::to_string(kPeriod.count())};
    ASSERT_TRUE(sandbox.startDaemon({}, daemon));

    // Every hub's first connection is news, written whatever its number;
    // what comes after it repeats. A hub that keeps closing its connection
    // has had its first one once it logs in again.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const FloodHub& h : hubs) {
                const size_t wanted = h.hub->options().fault == simhub::SimHubFault::None ? 1 : 2;
                if (h.refused ? h.hub->handshakeCount() < 2 : h.logins->load() < wanted)
                    return false;
            }
            return true;
        },
        std::chrono::minutes(2)));
    if (c.primed) {
        ASSERT_TRUE(waitUntil([&] {
            c.tick(0, *hubs[0].hub);
            return wholeLog(sandbox).find(c.primed) != std::string::npos;
        })) << wholeLog(sandbox);
    }

    // A warning written once, before the flood.
    const std::string warning = "CONFIG_WRITE_STRING refused";
    {
        const SandboxChannel channel(sandbox);
        EXPECT_THAT(channel.ask("CONFIG_WRITE_STRING,/Settings/" + std::string(1100, 'k') + ",v"),
                    HasSubstr("ERROR"));
    }
    ASSERT_TRUE(waitForLogged(sandbox, warning));

    // A quarter of an hour of the flood, and a period more.
    const auto end = Clock::now() + kPeriod * (HubLineLimiter::kWindowPeriods + 1);
    if (c.tick) {
        const auto every = std::chrono::microseconds(1000000 / c.ticksPerSecond);
        for (auto next = Clock::now(); next < end; next += every) {
            for (size_t number = 0; number < hubs.size(); ++number)
                c.tick(number, *hubs[number].hub);
            std::this_thread::sleep_until(next + every);
        }
    } else {
        std::this_thread::sleep_until(end);
    }
    const std::string flooded = wholeLog(sandbox);
    EXPECT_NE(flooded.find(warning), std::string::npos) << flooded.substr(0, 4000);
    // The flood is counted, not dropped unsaid.
    EXPECT_THAT(flooded, HasSubstr(" more "));

    // The flood stops; a hub added then has its lines at once.
    for (FloodHub& h : hubs)
        h.hub->stop();
    simhub::SimHubOptions fresh;
    fresh.serial = "SIM-FRESH";
    fresh.name = "Fresh Hub";
    fresh.certificatePem = identity.certificatePem;
    fresh.keyPem = identity.keyPem;
    const std::unique_ptr<simhub::SimulatedHub> added = startSimulatedHub(fresh);
    ASSERT_TRUE(added);
    {
        const SandboxChannel channel(sandbox);
        EXPECT_EQ(channel.ask("KNOWN HUB ADD," + hubAddress(*added)), "OK");
    }
    EXPECT_TRUE(waitForLogged(sandbox, hubAddress(*added) + " connected as connection "));
    EXPECT_TRUE(waitForLogged(sandbox, " logged in to hub SIM-FRESH\n"));

    // Ended as a service manager ends it: the channel of a daemon this busy
    // may answer later than a command waits.
    ASSERT_EQ(kill(sandbox.daemonPid(), SIGTERM), 0);
    const ProcessResult ended = sandbox.waitForDaemonExit(std::chrono::minutes(2));
    EXPECT_TRUE(ended.exitedWith(0)) << ended;
}

std::string caseName(const ::testing::TestParamInfo<FloodCase>& info) {
    const char* const names[] = {"DroppingHubs", "LongMultibyteNames", "MixedHubs",
                                 "MessagesAndNotices", "KickedOff"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Floods, HubFlood, ::testing::ValuesIn(kFloods), caseName);

}  // namespace
