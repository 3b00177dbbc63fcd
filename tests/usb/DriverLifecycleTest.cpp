// The driver's start, stop and debug switch.

#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "tests/usb/DriverFixture.h"

using namespace usb_testing;
using testing_support::LogCapture;
using testing_support::pumpUntil;
using testing_support::readFile;

class DriverLifecycle : public DriverFixture {};

TEST_F(DriverLifecycle, AKernelVersionThatCannotBeReadFailsTheStart) {
    LogCapture log;
    const size_t threads = threadCount();
    // Each of the three releases must fail the start and leave the thread count as it was, so a
    // failed start leaves no thread behind. Only the "linux" message is checked in the log.
    for (const char* release : {"", "linux", "6"}) {
        EXPECT_FALSE(startDriver(release)) << release;
        EXPECT_EQ(threadCount(), threads) << release;
        driver.reset();
    }
    EXPECT_TRUE(
        log.contains(wxLOG_Error, "Cannot read the kernel's version from its release \"linux\""));

    // The machine's own environment with only the release source replaced, so the uname failure's
    // text must reach the error log as it is.
    DriverEnvironment environment = DriverEnvironment::forThisMachine(&hub);
    environment.kernelRelease = []() -> Result<std::string> {
        return Failure("Error 14 calling uname, Bad address");
    };
    LinuxClientDriver failing(std::move(environment));
    EXPECT_FALSE(failing.start());
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error 14 calling uname, Bad address"));
}

TEST_F(DriverLifecycle, StopDetachesEveryDeviceAndLeavesNothingRunning) {
    const size_t threads = threadCount();
    ASSERT_TRUE(startDriver());
    // Attached out of order, so the detach order below shows the sorting: a on connection 1, then
    // c (address 10) and b (address 20) on connection 2.
    const auto b = attach(20, 2);
    const auto a = attach(30, 1);
    const auto c = attach(10, 2);
    ASSERT_TRUE(a && b && c);
    EXPECT_GT(threadCount(), threads);
    // The bus chain: the driver stops, then the connections are shut down.
    postMessage(EVT_STOP_CLIENT_DRIVER);
    // The shutdown message follows the stop, so once it is seen the driver has finished detaching.
    ASSERT_TRUE(recorder->waitFor(EVT_SHUTDOWN_CONNECTION_MANAGER));
    EXPECT_EQ(driver->getAttachedDeviceCount(), 0u);
    // In ascending key order: connection 1's device, then connection 2's.
    EXPECT_EQ(kernel->detachLines(),
              (std::vector<std::string>{std::to_string(a->port), std::to_string(c->port),
                                        std::to_string(b->port)}));
    // Each kernel end must see its socket closed by the stop.
    for (const auto& end : {a, b, c})
        EXPECT_TRUE(end->waitForEnd());
    EXPECT_EQ(threadCount(), threads);
    // Stopped drivers take no more messages from the bus.
    postMessage(EVT_STOP_CLIENT_DRIVER);
    testing_support::pumpPending();
    // The count is still one: the second stop was pumped, but nothing posted the shutdown again.
    EXPECT_EQ(recorder->count(EVT_SHUTDOWN_CONNECTION_MANAGER), 1u);
}

TEST_F(DriverLifecycle, DeletingARunningDriverStopsIt) {
    const size_t threads = threadCount();
    ASSERT_TRUE(startDriver());
    const auto end = attach(1);
    ASSERT_TRUE(end);
    // Destroying the driver without any stop message must still detach its one device and end its
    // threads.
    driver.reset();
    EXPECT_TRUE(end->waitForEnd());
    EXPECT_EQ(kernel->detachLines().size(), 1u);
    EXPECT_EQ(threadCount(), threads);
}

TEST_F(DriverLifecycle, TheDebugSwitchWritesTheTraceSwitchAndTheSystemLog) {
    ASSERT_TRUE(startDriver());
    const std::string parameters = kernel->sysfsRoot() + "/module/usbcore/parameters";
    // The usbcore parameter folders are made only for this test, inside the fake sysfs root.
    for (const char* folder : {"/module", "/module/usbcore", "/module/usbcore/parameters"})
        ::mkdir((kernel->sysfsRoot() + folder).c_str(), 0755);
    testing_support::writeFile(parameters + "/usbfs_snoop", "N");
    SetDebugLevelPayload on;
    on.on = true;
    // A marker with shell syntax in it stays text.
    on.timestamp = "1700000000123456\"; touch /tmp/vnx-pwned; echo \"";
    postMessage(EVT_SET_DRIVER_DEBUG_LEVEL, on);
    ASSERT_TRUE(pumpUntil([&] { return systemLog.size() == 1; }));
    EXPECT_EQ(readFile(parameters + "/usbfs_snoop"), "Y");
    // The log line carries the marker as it was given, followed by 1 for on or 0 for off.
    EXPECT_EQ(systemLog[0], "vnx debug on " + on.timestamp.utf8_string() + ", 1");
    SetDebugLevelPayload off = on;
    off.on = false;
    postMessage(EVT_SET_DRIVER_DEBUG_LEVEL, off);
    ASSERT_TRUE(pumpUntil([&] { return systemLog.size() == 2; }));
    EXPECT_EQ(readFile(parameters + "/usbfs_snoop"), "N");
    EXPECT_EQ(systemLog[1], "vnx debug off " + on.timestamp.utf8_string() + ", 0");
    // No file was made, so no part of the marker was run as a command.
    EXPECT_FALSE(testing_support::fileExists("/tmp/vnx-pwned"));
}
