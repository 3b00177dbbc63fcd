/*
 * Tests MdnsBrowser against a test publisher inside a private network, skipping when none can be
 * entered. Reports collects the browser's callbacks under a mutex and fulfils a promise on the
 * first one, so a test can wait for discovery from another thread. The tests check that reports
 * are deduplicated and carry the IPv4 address, and that MdnsStopSignal ends a run early. They also
 * check that a port held exclusively by another socket makes setup fail with a logged warning.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "hub/mdns/MdnsBrowser.h"
#include "tests/support/LogCapture.h"
#include "tests/support/mdns/MdnsTestPublisher.h"
#include "tests/support/mdns/PrivateNetwork.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const char* const TYPE = "_varnexa._tcp";
const char* const DOMAIN = "local.";

// What a browser reported, collected from its thread.
class Reports {
public:
    // The callback may run on the browser's thread. The lock guards services, and the promise is
    // set only on the first report, because setting it twice would throw std::future_error.
    MdnsBrowser::ServiceCallback callback() {
        return [this](const MdnsBrowser::Service& service) {
            std::lock_guard<std::mutex> lock(mutex);
            services.push_back(service);
            if (services.size() == 1)
                first.set_value();
        };
    }
    std::vector<MdnsBrowser::Service> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return services;
    }
    // A promise yields its future only once; a second call throws.
    std::future<void> firstReport() { return first.get_future(); }

private:
    std::mutex mutex;
    std::vector<MdnsBrowser::Service> services;
    std::promise<void> first;
};

// One instance has an IPv4 address and one has none; the tests expect only the first to be
// reported.
std::vector<MdnsTestPublisher::Instance> hubWithAndWithoutAddress(const std::string& ipv4) {
    return {{"Hub One", "hubone.local", ipv4, 18574}, {"Hub NoAddr", "noaddr.local", "", 18575}};
}

TEST(MdnsBrowser, ReportsEachInstanceOnceWithItsIPv4AddressAndEndsAfterTheIdleTicks) {
    VNX_ENTER_PRIVATE_NETWORK_OR_SKIP();
    // Three interfaces (lo and both ends of the pair) carry every answer, so
    // each instance is seen three times.
    ASSERT_EQ(PrivateNetwork::addVethPair("vnxa", "10.77.0.1", "vnxb", "10.77.0.2"), "");
    MdnsTestPublisher publisher;
    ASSERT_EQ(publisher.start(hubWithAndWithoutAddress("10.77.0.1")), "");

    MdnsStopSignal stop;
    Reports reports;
    MdnsBrowser browser(stop, reports.callback());
    ASSERT_EQ(browser.init(), 0);
    ASSERT_EQ(browser.startBrowse(TYPE, DOMAIN), 0);
    const auto started = std::chrono::steady_clock::now();
    // The run is expected to end on its idle count, not on a stop or an error; the elapsed-time
    // check below expects at least one second per tick.
    EXPECT_EQ(browser.run(4), MdnsBrowser::RunEnd::IdleTicks);
    // Idle time only accrues in waits that ran to their end.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 4s);

    const std::vector<MdnsBrowser::Service> services = reports.all();
    // Two instances are published and every answer arrives on three interfaces, yet exactly one
    // report is expected: repeats are collapsed and the instance without an address is not
    // reported.
    ASSERT_EQ(services.size(), 1u);
    // The reported name keeps DNS-SD escaping: the space in "Hub One" appears as the decimal
    // escape \032, and the domain has no trailing dot.
    EXPECT_EQ(services[0].instance, "Hub\\032One._varnexa._tcp.local");
    EXPECT_EQ(services[0].address, "10.77.0.1");
    EXPECT_EQ(services[0].port, 18574);
}

TEST(MdnsBrowser, StopRequestEndsARunningPeriodPromptly) {
    VNX_ENTER_PRIVATE_NETWORK_OR_SKIP();
    MdnsTestPublisher publisher;
    ASSERT_EQ(publisher.start(hubWithAndWithoutAddress("127.0.0.1")), "");

    MdnsStopSignal stop;
    Reports reports;
    std::future<void> found = reports.firstReport();
    std::promise<MdnsBrowser::RunEnd> ended;
    std::future<MdnsBrowser::RunEnd> end = ended.get_future();
    // The browser lives only on this thread. An init or browse failure still fulfils ended, with
    // PollFailed, so the main thread's wait ends.
    std::thread polling([&] {
        MdnsBrowser browser(stop, reports.callback());
        if (browser.init() != 0 || browser.startBrowse(TYPE, DOMAIN) != 0) {
            ended.set_value(MdnsBrowser::RunEnd::PollFailed);
            return;
        }
        ended.set_value(browser.run(255));
    });

    // The period is under way once it has found the hub; it would go on for
    // minutes by its idle ticks.
    const bool wasFound = found.wait_for(20s) == std::future_status::ready;
    // Stop is requested even when nothing was found, so the polling thread can always finish.
    stop.request();
    const bool endedInTime = end.wait_for(20s) == std::future_status::ready;
    // Joined before any ASSERT can return early, since leaving a joinable std::thread to be
    // destroyed would call std::terminate.
    polling.join();
    ASSERT_TRUE(wasFound);
    ASSERT_TRUE(endedInTime);
    EXPECT_EQ(end.get(), MdnsBrowser::RunEnd::StopRequested);
    EXPECT_EQ(reports.all().size(), 1u);
}

TEST(MdnsBrowser, AStackHoldingThePortForItselfFailsTheStartWithALoggedWarning) {
    VNX_ENTER_PRIVATE_NETWORK_OR_SKIP();
    // holder is a socket descriptor that keeps the mDNS port exclusively; -1 means that could not
    // be set up.
    const int holder = PrivateNetwork::holdMdnsPortExclusively();
    ASSERT_NE(holder, -1);

    LogCapture log;
    MdnsStopSignal stop;
    Reports reports;
    {
        // The browser is destroyed inside the block, before close(holder), so the port stays taken
        // for the browser's whole lifetime.
        MdnsBrowser browser(stop, reports.callback());
        EXPECT_LT(browser.init(), 0);
        EXPECT_NE(browser.startBrowse(TYPE, DOMAIN), 0);
    }
    close(holder);
    // Avahi's own account of the failure reaches our log, not stderr.
    bool warned = false;
    for (const LogCapture::Record& record : log.records()) {
        // A record counts when its level is wxLOG_Warning or more severe; on failure log.text()
        // prints every captured record.
        warned = warned || record.level <= wxLOG_Warning;
    }
    EXPECT_TRUE(warned) << log.text();
}

}  // namespace
