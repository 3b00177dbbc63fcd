// The daemon with a device in use that moves 128 KiB bulk transfers while
// other hubs flood it with LZ4-compressed texts of some 8 MB, its main thread
// held meanwhile (as a window that has fallen behind holds its own): one hub
// fills the bus with notices, three fill what the client holds of hubs'
// messages with texts sized to leave no room for a transfer's reply. The
// device's transfers go on, through several keep-alive rounds, and no hub
// is dropped. With the replies in the hubs' shared pool, and ping replies
// waiting for the bus, the device's first transfer was never answered.
//
// The daemon runs as built, against vnx-simhub. No kernel takes the device's
// stream here: the test takes it from the daemon (DaemonVhciEnd.h) and plays
// the kernel's side; it holds the daemon's main thread by tracing it
// (HeldMainThread.h).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Product.h"
#include "tests/app/ClientWatch.h"
#include "tests/app/DaemonSetup.h"
#include "tests/app/DaemonVhciEnd.h"
#include "tests/app/HeldMainThread.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/simusb/SimUsbDevice.h"
#include "tests/usb/KernelEnd.h"

using namespace app_test;
using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr uint32_t kTransfer = 128 * 1024;
// Six texts of this size (with their message's fields) leave less room in
// the share for large messages (48 MiB) than one reply to a transfer needs.
constexpr uint32_t kTextBytes = 8380000;
constexpr size_t kTextHubs = 3;
// What the texts held make the daemon grow by, at the least.
constexpr long kHeldKiB = 45 * 1024;
// Keep-alive rounds of the device's hub while held: past the keep-alive
// and not-reading limits of 3 s, a ping a second.
constexpr int kPingsWhileHeld = 4;

// Counts the pings the device's hub reports, on a thread of its own.
class PingCount {
public:
    explicit PingCount(hub_test::SimHubProcess& hub)
        : thread_([this, &hub] {
              while (!stop_) {
                  if (hub.readLine(200ms) == "ping")
                      ++count_;
              }
          }) {}
    ~PingCount() {
        stop_ = true;
        thread_.join();
    }
    int count() const { return count_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> count_{0};
    std::thread thread_;
};

TEST(DaemonDeviceBesideFlood, BulkTransfersGoOnWhileHubsFloodAndTheMainThreadIsHeld) {
    reuseFreedMemoryInChildren();
    hub_test::SimHubProcess device({"--name", "DevHub", "--serial", "SIM-DEV", "--devices", "0",
                                    "--groups", "1", "--usb-devices", "1", "--report-pings"});
    ASSERT_GT(device.port(), 0) << device.banner();
    hub_test::SimHubProcess texts(
        {"--hubs", std::to_string(kTextHubs), "--name", "Text Hub", "--serial", "SIM-TEXT",
         "--devices", "0", "--server-message", std::to_string(kTextBytes), "--server-messages",
         "100", "--repeat-texts", "--hold-stream"},
        kTextHubs);
    ASSERT_EQ(texts.addresses().size(), kTextHubs) << texts.banner();
    hub_test::SimHubProcess notices({"--name", "Notice Hub", "--serial", "SIM-NOTICE", "--devices",
                                     "0", "--notice", "64", "--notices", "3000", "--repeat-texts",
                                     "--hold-stream"});
    ASSERT_GT(notices.port(), 0) << notices.banner();

    VnxSandbox sandbox;
    std::string known = device.address() + "," + notices.address();
    for (const std::string& address : texts.addresses())
        known += "," + address;
    writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"},
                                {"/Settings/ManualHubs", known},
                                {"/Transport/KeepAlivePeriod", "1"},
                                {"/Transport/KeepAliveTimeout", "3"},
                                {"/Transport/NotReadingTimeout", "3"}});
    DaemonVhciEnd vhci(sandbox);
    const pid_t pid = startClient(sandbox, "");
    ASSERT_GT(pid, 0);
    const SandboxChannel channel(sandbox);
    ASSERT_TRUE(waitUntil([&] {
        const std::string list = channel.ask("LIST");
        return list.find("(DevHub.1)") != std::string::npos &&
               occurrences(list, " Text Hub ") >= kTextHubs &&
               list.find("Notice Hub") != std::string::npos;
    })) << channel.ask("LIST");

    // The device used and configured, as the kernel would.
    const std::shared_ptr<usb_testing::KernelEnd> end =
        vhci.useConfigured(pid, channel, "DevHub.1");
    if (!end && vhci.refused())
        GTEST_SKIP() << vhci.error();
    ASSERT_TRUE(end) << vhci.error();
    uint32_t seqnum = 1;
    usb_testing::KernelEnd::Answer answer;
    // One bulk OUT and IN through the device's loopback.
    const auto transfer = [&](uint32_t seed) {
        const std::vector<uint8_t> data = usb_testing::randomBytes(kTransfer, seed);
        end->submit(
            usb_testing::transferCommand(++seqnum, SimUsbDevice::kBulkOutEndpoint, kTransfer),
            data);
        if (!end->read(&answer) || answer.header.status != 0)
            return false;
        end->submit(
            usb_testing::transferCommand(++seqnum, SimUsbDevice::kBulkInEndpoint, kTransfer));
        return end->read(&answer) && answer.header.status == 0 && answer.data == data;
    };
    ASSERT_TRUE(transfer(0));

    // The main thread held, the hubs flood it: the bus fills with notices,
    // and the texts waiting behind them fill what the daemon holds.
    const long before = residentKiB(pid);
    HeldMainThread held(pid);
    if (!held.held())
        GTEST_SKIP() << held.error();
    EXPECT_TRUE(notices.releaseStream());
    EXPECT_TRUE(texts.releaseStream());
    EXPECT_TRUE(waitUntil([&] { return residentKiB(pid) - before >= kHeldKiB; }))
        << residentKiB(pid) - before << " KiB more than before the flood";

    // Transfer after transfer, through several keep-alive rounds.
    PingCount pings(device);
    int transfers = 0;
    while (pings.count() < kPingsWhileHeld || transfers < 8) {
        ASSERT_TRUE(transfer(static_cast<uint32_t>(transfers + 1)))
            << "transfer " << transfers << " went unanswered";
        ++transfers;
    }
    held.release();

    // Every hub still there, the device still in use.
    EXPECT_TRUE(waitForReply(sandbox, "LIST", "(DevHub.1) (In-use by you)")) << channel.ask("LIST");
    const std::string log = readFile(sandbox.defaultLog() + ".0") + readFile(sandbox.defaultLog());
    EXPECT_THAT(log, Not(HasSubstr("keepalive timeout")));
    EXPECT_THAT(log, Not(HasSubstr("Hub stopped reading")));
    const ProcessResult exited = sandbox.stopDaemon();
    EXPECT_TRUE(exited.exitedWith(0)) << exited;
}

}  // namespace
