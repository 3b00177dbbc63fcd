// The device bridge behind a real hub connection, in one process: the
// simulated hub serves a USB device over TLS, the connection's protocol
// handler asks it for the device and hands its answers to the driver, and
// the kernel's end of the device's socket uses it. Cutting the hub ends the
// connection, which detaches the device.

#include "core/payloads/QualifiedAddressPayload.h"
#include "tests/usb/HubConnectionFixture.h"

using namespace usb_testing;
using testing_support::pumpUntil;
using testing_support::SimUsbDevice;

namespace {
constexpr uint32_t kAddress = 7;
}  // namespace

class HubPath : public HubConnectionFixture {
protected:
    void SetUp() override {
        simhub::SimHubOptions options;
        simhub::SimDevice record;
        record.address = kAddress;
        options.devices.push_back(record);
        options.usbDevices[kAddress] = testing_support::SimUsbDeviceConfig{};
        ASSERT_NO_FATAL_FAILURE(connectToHub(options, "hub-path-test"));
        // The driver's requests go to the connection.
        hub.setResponder(
            [this](uint16_t, ProtocolMsgPtr msg) { connection->queueMsg(std::move(msg)); });
    }

    void TearDown() override {
        driver.reset();
        connection.reset();
        hubServer.reset();
    }

    KernelEnd::Answer transfer(KernelEnd& end, const e2e::UsbipHeader& command,
                               const std::vector<uint8_t>& out = {}) {
        end.submit(command, out);
        return expectAnswer(end);
    }
};

TEST_F(HubPath, ADeviceUsedThroughItsHubWorksAndGoesWithTheConnection) {
    QualifiedAddressPayload use;
    use.address = kAddress;
    use.connectionId = 1;
    postMessage(EVT_PERFORM_USE_DEVICE, use);
    ASSERT_TRUE(pumpUntil([&] { return kernel->attachCount() == 1; }));
    const auto end = kernel->attached(0);
    EXPECT_EQ(end->speed, 3u);

    auto answer = transfer(*end, controlCommand(1, 1, {0x80, 6, 0, 1, 0, 0, 0x40, 0}, 64));
    EXPECT_EQ(answer.data, SimUsbDevice().deviceDescriptor());
    EXPECT_EQ(transfer(*end, controlCommand(2, 0, {0x00, 9, 1, 0, 0, 0, 0, 0}, 0)).header.status,
              0);
    uint32_t seqnum = 10;
    for (const size_t n : {513, 65536}) {
        const auto data = pattern(n, 3);
        transfer(*end, transferCommand(++seqnum, SimUsbDevice::kBulkOutEndpoint, n), data);
        answer = transfer(*end, transferCommand(++seqnum, SimUsbDevice::kBulkInEndpoint, 65536));
        EXPECT_EQ(answer.data, data) << n;
    }

    hubServer->stop();
    EXPECT_TRUE(pumpUntil([&] { return driver->getAttachedDeviceCount() == 0; }));
    EXPECT_TRUE(end->waitForEnd());
    EXPECT_EQ(kernel->detachLines().size(), 1u);
}
