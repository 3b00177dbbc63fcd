// A hub floods its connection with records while the main thread handles
// nothing: the connection's threads stop at the bus's bound instead of
// filling it, and the main thread then ends the connection (as the final
// shut-down does) without waiting for a bus that nobody empties. Run under
// ThreadSanitizer (make tsan) as well as in the ordinary suite.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/BusQueue.h"
#include "tests/hub/ConnectionFixture.h"

using namespace hub_test;
using namespace std::chrono_literals;

namespace {

class HubFloodThreads : public ConnectionFixture {};

TEST_F(HubFloodThreads, AFullBusHoldsTheHubsThreadsAndTheirConnectionStillEnds) {
    simhub::SimHubOptions options = hubOptions();
    for (uint32_t address = 1; address <= 8; ++address) {
        simhub::SimDevice device;
        device.address = address;
        device.group = 1;
        options.devices.push_back(device);
    }
    auto hub = startHub(options);
    connectTo(*hub, 1);
    ASSERT_TRUE(waitForState(1, 1));
    testing_support::pumpPending();

    hub->flood(60s);
    // The protocol handler stops at the bound: the bus holds no more than
    // the bound and what one hub message adds (a record and a log line).
    // (Handling anything would make room.)
    ASSERT_TRUE(testing_support::waitUntil([] { return busQueue().waiting() > 0; }));
    EXPECT_LE(busQueue().size(), busQueue().capacity() + 4);
    EXPECT_GE(hub->floodRecordsSent(), busQueue().capacity());

    // Ended from the main thread, which joins every thread of the connection.
    connections.clear();
    EXPECT_EQ(busQueue().waiting(), 0u);
    EXPECT_TRUE(hub->waitForFloodEnd());
    testing_support::pumpPending();
}

// Administration packages of a megabyte each weigh on the bus as what they
// hold: the protocol handler stops at the bus's bound of bytes, with a few
// dozen messages queued rather than a thousand.
TEST_F(HubFloodThreads, PackagesOfMegabytesStopAtTheBusBoundOfBytes) {
    constexpr size_t kPackage = 1 << 20;
    simhub::SimHubOptions options = hubOptions();
    options.admin.package = std::string(kPackage, 'p');
    options.admin.sendPackageAfterLogin = true;
    // More than the bus and the protocol handler's queue hold together, even
    // when some are handled while the login is awaited.
    options.admin.packageCopies = 96;
    auto hub = startHub(options);
    connectTo(*hub, 1);
    ASSERT_TRUE(waitForState(1, 1));

    // (Handling anything would make room.) A package waits until it fits:
    // the bus is filled to within one package of its bound, never past it.
    ASSERT_TRUE(testing_support::waitUntil([] { return busQueue().waiting() > 0; }));
    EXPECT_GT(busQueue().bytes() + kPackage, busQueue().byteCapacity());
    EXPECT_LE(busQueue().bytes(), busQueue().byteCapacity());
    EXPECT_LT(busQueue().size(), busQueue().capacity() / 16);

    connections.clear();
    EXPECT_EQ(busQueue().waiting(), 0u);
    testing_support::pumpPending();
}

}  // namespace
