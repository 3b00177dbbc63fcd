// The device bridge's threads at work together, also under ThreadSanitizer:
// three devices moving data at once through the driver and the simulated
// hub's USB devices, with unlinks, while the main thread asks for the device
// count and another connection comes and goes; then the driver stops.

#include <gtest/gtest.h>

#include <thread>

#include "core/records/ConnectionEvent.h"
#include "tests/support/simhub/SimUsbHubDevice.h"
#include "tests/usb/DriverFixture.h"

using namespace usb_testing;
using testing_support::SimUsbDevice;

namespace {

// One device's traffic, seen from the kernel's side; false at the first
// answer that is not what it must be.
bool exercise(KernelEnd& end, uint32_t rounds, std::string* failure) {
    uint32_t seqnum = 1;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok && failure->empty())
            *failure = what + " at seqnum " + std::to_string(seqnum);
        return ok;
    };
    KernelEnd::Answer answer;
    end.submit(controlCommand(seqnum, 0, {0x00, 9, 1, 0, 0, 0, 0, 0}, 0));
    if (!check(end.read(&answer) && answer.header.status == 0, "SET_CONFIGURATION"))
        return false;
    for (uint32_t round = 0; round < rounds; ++round) {
        const auto data = pattern(1 + (round * 977) % 20000, round);
        end.submit(transferCommand(++seqnum, SimUsbDevice::kBulkOutEndpoint,
                                   static_cast<uint32_t>(data.size())),
                   data);
        if (!check(end.read(&answer) && answer.header.actualLength == data.size(), "bulk OUT"))
            return false;
        end.submit(transferCommand(++seqnum, SimUsbDevice::kBulkInEndpoint, 20000));
        if (!check(end.read(&answer) && answer.data == data, "bulk IN"))
            return false;
        if (round % 10 == 0) {
            // An IN with nothing to give, cancelled.
            end.submit(transferCommand(++seqnum, SimUsbDevice::kBulkInEndpoint, 512));
            end.unlink(seqnum + 1, seqnum);
            ++seqnum;
            if (!check(end.read(&answer) && answer.header.status == -ECONNRESET, "unlink"))
                return false;
        }
    }
    return true;
}

}  // namespace

class DeviceBridgeThreads : public DriverFixture {};

TEST_F(DeviceBridgeThreads, DevicesMoveDataAtOnceAndStopCleanly) {
    ASSERT_TRUE(startDriver());
    std::vector<std::unique_ptr<simhub::SimUsbHubDevice>> devices;
    for (int i = 0; i < 3; ++i)
        devices.push_back(
            std::make_unique<simhub::SimUsbHubDevice>(testing_support::SimUsbDeviceConfig{}));
    hub.setResponder([&](uint16_t connectionId, ProtocolMsgPtr msg) {
        const uint32_t address = msgAddress(msg.get());
        if (address == 0 || address > devices.size())
            return;
        for (ProtocolMsgPtr& reply : devices[address - 1]->answer(msg.get()))
            driver->driverTxPut(std::move(reply), connectionId);
    });
    std::vector<std::shared_ptr<KernelEnd>> ends;
    for (uint32_t address = 1; address <= devices.size(); ++address) {
        ProtocolMsgPtr ack = bindAck(address, 0, {});
        devices[address - 1]->describeIn(ack.get());
        const size_t before = kernel->attachCount();
        put(std::move(ack));
        ends.push_back(kernel->attached(before));
        ASSERT_TRUE(ends.back());
    }

    std::vector<std::string> failures(ends.size());
    std::vector<std::thread> kernels;
    for (size_t i = 0; i < ends.size(); ++i)
        kernels.emplace_back([&, i] { exercise(*ends[i], 60, &failures[i]); });
    for (int round = 0; round < 20; ++round) {
        ConnectionEvent other;
        other.connectionId = 9;
        other.state = round % 2 ? 5 : 3;
        postMessage(EVT_CONNECTION_CHANGED, other);
        testing_support::pumpPending();
        EXPECT_EQ(driver->getAttachedDeviceCount(), 3u);
    }
    for (auto& thread : kernels)
        thread.join();
    for (const std::string& failure : failures)
        EXPECT_EQ(failure, "");

    driver->stop();
    for (const auto& end : ends)
        EXPECT_TRUE(end->waitForEnd());
    EXPECT_EQ(driver->getAttachedDeviceCount(), 0u);
}
