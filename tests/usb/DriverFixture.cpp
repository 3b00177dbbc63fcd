/*
 * Implements the fixture's helpers around a fake kernel and a fake hub. startDriver makes a new
 * FakeKernel and hands the driver an environment built from the fakes: a fixed kernel release, a
 * system log kept in systemLog, and attach reports kept under mutex_. attach feeds a bind
 * acknowledgement through the driver's queue and waits for the kernel end it leads to.
 * expectRequest and expectAnswer turn the fakes' blocking reads into test failures. TearDown
 * destroys the driver before the bus is pumped, and threadCount reads the process's task folder.
 */
#include "tests/usb/DriverFixture.h"

#include <dirent.h>

namespace usb_testing {

void DriverFixture::TearDown() {
    // The driver goes first, so the pump below handles everything it could have posted.
    driver.reset();
    // What the driver posted and no handler took yet is this test's own:
    // handled now, it cannot reach the next test of the same program.
    testing_support::pumpPending();
}

bool DriverFixture::startDriver(const std::string& release, FakeKernel::Layout layout) {
    kernel = std::make_shared<FakeKernel>(layout);
    DriverEnvironment environment;
    environment.hubs = &hub;
    environment.vhci = kernel;
    environment.sysfsRoot = kernel->sysfsRoot();
    // The release is captured by value, since the lambda outlives this call.
    environment.kernelRelease = [release]() -> Result<std::string> { return release; };
    environment.systemLog = [this](const std::string& line) { systemLog.push_back(line); };
    // Guarded by mutex_ because the report may come on another thread while the test reads it.
    environment.deviceAttached = [this](uint32_t address, uint16_t connectionId) {
        std::lock_guard<std::mutex> lock(mutex_);
        attachedReports_.emplace_back(address, connectionId);
    };
    driver = std::make_unique<LinuxClientDriver>(std::move(environment));
    return driver->start();
}

std::shared_ptr<KernelEnd> DriverFixture::attach(uint32_t address, uint16_t connectionId,
                                                 uint8_t speed,
                                                 const std::vector<uint8_t>& descriptors) {
    // Counted before the put, so the returned end is the one this bind leads to: with two ends
    // already attached it waits for the end at index 2, or gets nullptr at the deadline.
    const size_t before = kernel->attachCount();
    put(bindAck(address, speed, descriptors), connectionId);
    return kernel->attached(before);
}

FakeHub::Request DriverFixture::expectRequest(uint8_t type) {
    FakeHub::Request request;
    EXPECT_TRUE(hub.next(&request)) << "no request of type " << int(type) << " reached the hub";
    // After a timed-out next the message is empty, so the type check is skipped and only the
    // failure above is reported.
    if (request.msg) {
        EXPECT_EQ(msgType(request.msg.get()), type);
    }
    return request;
}

KernelEnd::Answer DriverFixture::expectAnswer(KernelEnd& end) {
    KernelEnd::Answer answer;
    EXPECT_TRUE(end.read(&answer)) << "no answer reached the kernel end";
    return answer;
}

std::vector<std::pair<uint32_t, uint16_t>> DriverFixture::attachedReports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attachedReports_;
}

size_t threadCount() {
    size_t count = 0;
    // Each entry is one thread of this process, and the leading-dot test skips "." and "..". If
    // the folder cannot be opened, the count is 0.
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        closedir(dir);
    }
    return count;
}

}  // namespace usb_testing
