#pragma once
// A Linux client driver under test, between a fake kernel side (real sysfs
// files, socket ends served by the test) and a recorder of hub requests.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/BusHarness.h"
#include "tests/usb/FakeHub.h"
#include "tests/usb/FakeKernel.h"
#include "tests/usb/HubMessages.h"
#include "usb/LinuxClientDriver.h"

namespace usb_testing {

class DriverFixture : public ::testing::Test {
protected:
    void TearDown() override;

    // Makes and starts the driver; false when start failed.
    bool startDriver(const std::string& release = "6.1.0-18-amd64",
                     FakeKernel::Layout layout = FakeKernel::Layout{});
    // A bind acknowledgement through the driver's queue, and the kernel end
    // of the attach it leads to (the n-th attach of the test).
    std::shared_ptr<KernelEnd> attach(
        uint32_t address, uint16_t connectionId = 1, uint8_t speed = 2,
        const std::vector<uint8_t>& descriptors = testDeviceDescriptors());
    void put(ProtocolMsgPtr msg, uint16_t connectionId = 1) {
        driver->driverTxPut(std::move(msg), connectionId);
    }

    // The next request to the hub, with its type checked.
    FakeHub::Request expectRequest(uint8_t type);
    // The next answer on a kernel end.
    KernelEnd::Answer expectAnswer(KernelEnd& end);

    // Devices the driver reported as attached, as (address, connection id).
    std::vector<std::pair<uint32_t, uint16_t>> attachedReports() const;

    std::unique_ptr<testing_support::MessageRecorder> recorder =
        std::make_unique<testing_support::MessageRecorder>();
    std::shared_ptr<FakeKernel> kernel;
    FakeHub hub;
    std::unique_ptr<LinuxClientDriver> driver;
    std::vector<std::string> systemLog;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<uint32_t, uint16_t>> attachedReports_;
};

// The number of threads of this process.
size_t threadCount();

}  // namespace usb_testing
