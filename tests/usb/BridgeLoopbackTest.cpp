// The whole device bridge in one process, but for the hub connection: the
// kernel's end of a device's socket on one side, the simulated hub's USB
// device on the other, the driver between them. What a local program does
// with the device through the kernel, done here as the kernel would send it.

#include "tests/support/simhub/SimUsbHubDevice.h"
#include "tests/usb/DriverFixture.h"

using namespace usb_testing;
using testing_support::SimUsbDevice;

class BridgeLoopback : public DriverFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(startDriver());
        hub.setResponder([this](uint16_t connectionId, ProtocolMsgPtr msg) {
            for (ProtocolMsgPtr& reply : device.answer(msg.get()))
                driver->driverTxPut(std::move(reply), connectionId);
        });
        ProtocolMsgPtr ack = bindAck(kAddress, 0, {});
        device.describeIn(ack.get());
        const size_t before = kernel->attachCount();
        put(std::move(ack));
        end = kernel->attached(before);
        ASSERT_TRUE(end);
    }

    KernelEnd::Answer transfer(const e2e::UsbipHeader& command,
                               const std::vector<uint8_t>& out = {}) {
        end->submit(command, out);
        return expectAnswer(*end);
    }

    static constexpr uint32_t kAddress = 7;
    simhub::SimUsbHubDevice device{testing_support::SimUsbDeviceConfig{}};
    std::shared_ptr<KernelEnd> end;
};

TEST_F(BridgeLoopback, EnumerationAndBulkLoopback) {
    EXPECT_EQ(end->speed, 3u);  // high speed
    auto answer = transfer(controlCommand(1, 1, {0x80, 6, 0, 1, 0, 0, 0x40, 0}, 64));
    EXPECT_EQ(answer.header.status, 0);
    EXPECT_EQ(answer.data, device.device().deviceDescriptor());
    answer = transfer(controlCommand(2, 0, {0x00, 5, 9, 0, 0, 0, 0, 0}, 0));  // SET_ADDRESS
    EXPECT_EQ(answer.header.status, 0);
    answer = transfer(controlCommand(3, 0, {0x00, 9, 1, 0, 0, 0, 0, 0}, 0));  // SET_CONFIGURATION
    EXPECT_EQ(answer.header.status, 0);
    EXPECT_EQ(device.device().configuration(), 1);

    uint32_t seqnum = 10;
    for (const size_t n : {0, 1, 511, 512, 513, 65536}) {
        const auto data = pattern(n, static_cast<unsigned>(n));
        answer = transfer(
            transferCommand(++seqnum, SimUsbDevice::kBulkOutEndpoint, static_cast<uint32_t>(n)),
            data);
        EXPECT_EQ(answer.header.status, 0) << n;
        EXPECT_EQ(answer.header.actualLength, n);
        answer = transfer(transferCommand(++seqnum, SimUsbDevice::kBulkInEndpoint, 65536 + 512));
        EXPECT_EQ(answer.header.status, 0) << n;
        EXPECT_EQ(answer.data, data) << n;
    }
}

TEST_F(BridgeLoopback, AWaitingTransferIsCancelledByItsUnlink) {
    transfer(controlCommand(1, 0, {0x00, 9, 1, 0, 0, 0, 0, 0}, 0));
    // Nothing looped back: the hub holds the IN until the kernel gives up.
    end->submit(transferCommand(2, SimUsbDevice::kBulkInEndpoint, 512));
    end->unlink(3, 2);
    auto answer = expectAnswer(*end);
    EXPECT_EQ(answer.header.command, e2e::kUsbipRetUnlink);
    EXPECT_EQ(answer.header.status, -ECONNRESET);
    // The cancelled transfer does not swallow the next loop-back.
    transfer(transferCommand(4, SimUsbDevice::kBulkOutEndpoint, 5), pattern(5));
    answer = transfer(transferCommand(5, SimUsbDevice::kBulkInEndpoint, 512));
    EXPECT_EQ(answer.header.seqnum, 5u);
    EXPECT_EQ(answer.data, pattern(5));
    // Interrupt IN: the device's counter.
    answer = transfer(transferCommand(6, SimUsbDevice::kInterruptInEndpoint, 8));
    EXPECT_EQ(answer.data, (std::vector<uint8_t>{1, 0, 0, 0}));
}
