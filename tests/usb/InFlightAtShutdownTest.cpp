// A shut-down with hub messages at every stage of their road, and a finder's
// transport on the bus: each stage's owner frees what it still holds. The
// test build runs under LeakSanitizer, which looks again at the end of the
// test, so a stage that loses a message (or a transport) fails here.
//
// The stages, in the order a shut-down reaches them: the client driver,
// stopped first, with hub messages that came after its transmit thread
// ended; early isochronous acknowledgements not yet due; the connection,
// whose protocol handler holds its hub's records while the bus is full; the
// bus itself; and a hub report nobody handles, or posted once the
// application object has gone.

#include <gtest/gtest.h>
#include <wx/app.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <utility>

#include "core/BusQueue.h"
#include "core/records/LookupStateChangePayload.h"
#include "hub/Connection.h"
#include "hub/EarlyIsoAck.h"
#include "hub/IsoAckTimer.h"
#include "hub/TCPTransport.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/simhub/SimulatedHub.h"
#include "tests/usb/HubConnectionFixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VNX_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define VNX_LEAK_CHECK 1
#endif
#endif

using namespace usb_testing;
using namespace std::chrono_literals;
using testing_support::pumpPending;
using testing_support::pumpUntil;

namespace {

constexpr uint32_t kAddress = 7;

// A finder's transport that counts the live ones.
class CountedTransport : public TCPTransport {
public:
    CountedTransport(Application* application, std::atomic<int>* live)
        : TCPTransport(-1, application, "127.0.0.1", 18574, true), live_(live) {
        ++*live_;
    }
    ~CountedTransport() override { --*live_; }

private:
    std::atomic<int>* const live_;
};

void reportHub(std::unique_ptr<Transport> transport) {
    LookupStateChangePayload report;
    report.transport = HandedOver<Transport>(std::move(transport));
    report.name = "127.0.0.1:18574";
    postMessage(EVT_HUB_FOUND, report);
}

// The application object is gone for the scope, as at the very end of a
// process, when a late thread may still post.
class ApplicationGone {
public:
    ApplicationGone() : app_(wxApp::GetInstance()) { wxApp::SetInstance(nullptr); }
    ~ApplicationGone() { wxApp::SetInstance(app_); }
    ApplicationGone(const ApplicationGone&) = delete;
    ApplicationGone& operator=(const ApplicationGone&) = delete;

private:
    wxAppConsole* const app_;
};

class InFlightAtShutdown : public HubConnectionFixture {
protected:
    void SetUp() override {
        simhub::SimHubOptions options;
        for (uint32_t address = 1; address <= 4; ++address) {
            simhub::SimDevice record;
            record.address = address;
            options.devices.push_back(record);
        }
        ASSERT_NO_FATAL_FAILURE(connectToHub(options, "in-flight-test"));
        pumpPending();
    }

    void TearDown() override {
        connection.reset();
        slot.store(nullptr);
        driver.reset();
        hubServer.reset();
        pumpPending();
    }
};

TEST_F(InFlightAtShutdown, EveryStageFreesWhatItStillHolds) {
    // The driver stops first. What reaches it afterwards waits in its queue
    // with no thread to take it: acknowledgements and a transfer's reply.
    ASSERT_TRUE(attach(kAddress));
    driver->stop();
    put(bindAck(kAddress + 1, 2, testDeviceDescriptors()));
    put(bulkAck(1, kAddress, 4, {1, 2, 3, 4}));
    put(unbindAck(kAddress));

    // Early isochronous acknowledgements not due when their timer goes.
    {
        IsoAckTimer timer(&slot, 1, 1h);
        for (uint64_t tag = 1; tag <= 3; ++tag)
            timer.schedule(isoAck(tag, kAddress, 0, {IsoResult{}}, {}));
    }

    // The hub floods the connection while the main thread handles nothing:
    // the bus fills, and the protocol handler holds the hub's records it
    // cannot post.
    hubServer->flood(60s);
    ASSERT_TRUE(testing_support::waitUntil([] { return busQueue().waiting() > 0; }));

    // Ended from the main thread, as the final shut-down ends what is left.
    connection.reset();
    slot.store(nullptr);
    driver.reset();
    EXPECT_TRUE(hubServer->waitForFloodEnd());
    hubServer.reset();
    // What waits on the bus goes as it is handled.
    pumpPending();
    EXPECT_TRUE(busQueue().empty());

    // A finder's report that nothing handles (no connection manager, and
    // no recorder keeping copies), and one posted once the application
    // object has gone: both free their transport.
    recorder.reset();
    std::atomic<int> liveTransports{0};
    reportHub(std::make_unique<CountedTransport>(&app, &liveTransports));
    {
        ApplicationGone gone;
        reportHub(std::make_unique<CountedTransport>(&app, &liveTransports));
        EXPECT_EQ(liveTransports.load(), 1);
    }
    pumpPending();
    EXPECT_EQ(liveTransports.load(), 0);

#ifdef VNX_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks are listed above";
#endif
}

}  // namespace
