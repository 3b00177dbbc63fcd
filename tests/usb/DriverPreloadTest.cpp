/*
 * Tests DriverPreload, which decides from a sysfs tree whether the vhci_hcd driver is present and
 * otherwise runs a loader once, and ProgramRunner, which runs a program from an argument vector.
 * FakeSysfs builds a temporary tree, and its loadDriver adds what a loaded driver shows. Each
 * loader is a lambda that counts its calls, may load the driver, and returns a chosen status. The
 * cases show that presence is judged from the tree after loading, not from the loader's status.
 * They also show which entries count as a device.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/support/TempHome.h"
#include "usb/DriverPreload.h"
#include "usb/ProgramRunner.h"

using namespace testing_support;

namespace {

// A sysfs tree in a temporary folder, without the driver until a test or
// the fake module loader puts it there.
class FakeSysfs {
public:
    // serial8250 gives the drivers folder an unrelated driver to pass over.
    FakeSysfs() {
        for (const char* folder : {"/bus", "/bus/platform", "/bus/platform/drivers",
                                   "/bus/platform/drivers/serial8250", "/devices"})
            mkdir((root() + folder).c_str(), 0755);
    }
    std::string root() const { return dir_.path(); }
    std::string drivers() const { return root() + "/bus/platform/drivers"; }
    // What the kernel shows once vhci_hcd is loaded and bound to a device.
    void loadDriver() const {
        mkdir((drivers() + "/vhci_hcd").c_str(), 0755);
        // The link's target does not exist in the tree, so a dangling link still counts as the
        // device entry.
        symlink("../../../../devices/platform/vhci_hcd.0",
                (drivers() + "/vhci_hcd/vhci_hcd.0").c_str());
    }

private:
    TempDir dir_;
};

TEST(DriverPreload, ALoadedDriverIsFoundAndNothingIsRun) {
    FakeSysfs sysfs;
    sysfs.loadDriver();
    int loads = 0;
    // The comma expression counts the call and returns 0. loads stays 0 because the driver is
    // already there.
    const DriverPreload preload(sysfs.root(), [&] { return ++loads, 0; });
    EXPECT_TRUE(preload.preload());
    EXPECT_EQ(loads, 0);
}

TEST(DriverPreload, AMissingDriverIsLoadedOnceAndLookedForAgain) {
    struct Case {
        const char* name;
        int status;
        bool loaderLoads;
        bool present;
    };
    // Status and outcome disagree on purpose: presence must follow the tree (loaderLoads), never
    // the status the loader returns.
    for (const Case& c : {Case{"loader succeeds", 0, true, true},
                          Case{"loader reports failure but the driver came", 1, true, true},
                          Case{"loader fails", 1, false, false},
                          Case{"loader succeeds without effect", 0, false, false}}) {
        FakeSysfs sysfs;
        int loads = 0;
        const DriverPreload preload(sysfs.root(), [&] {
            ++loads;
            if (c.loaderLoads)
                sysfs.loadDriver();
            return c.status;
        });
        EXPECT_EQ(preload.preload(), c.present) << c.name;
        // The loader runs exactly once, whether or not it worked.
        EXPECT_EQ(loads, 1) << c.name;
    }
}

TEST(DriverPreload, OnlyANonFolderEntryInARealSubfolderCounts) {
    struct Case {
        const char* name;
        std::function<void(const FakeSysfs&)> make;
        bool present;
    };
    // A plain file in a real subfolder two levels down counts, a file reached only through a
    // linked folder does not, and a name must match exactly ("xvhci_hcd" does not).
    for (const Case& c : std::vector<Case>{
             {"nothing", [](const FakeSysfs&) {}, false},
             {"the driver's folder without a device",
              [](const FakeSysfs& s) { mkdir((s.drivers() + "/vhci_hcd").c_str(), 0755); }, false},
             {"a device link deeper down",
              [](const FakeSysfs& s) {
                  mkdir((s.drivers() + "/usbip").c_str(), 0755);
                  mkdir((s.drivers() + "/usbip/host").c_str(), 0755);
                  writeFile(s.drivers() + "/usbip/host/vhci_hcd.1", "");
              },
              true},
             {"a device only behind a linked folder",
              [](const FakeSysfs& s) {
                  mkdir((s.root() + "/devices/elsewhere").c_str(), 0755);
                  writeFile(s.root() + "/devices/elsewhere/vhci_hcd.0", "");
                  symlink("../../../devices/elsewhere", (s.drivers() + "/linked").c_str());
              },
              false},
             {"a similar name",
              [](const FakeSysfs& s) { writeFile(s.drivers() + "/xvhci_hcd", ""); }, false},
         }) {
        FakeSysfs sysfs;
        c.make(sysfs);
        EXPECT_EQ(DriverPreload(sysfs.root(), nullptr).driverPresent(), c.present) << c.name;
    }
    // A root that does not exist reads as no driver rather than as an error.
    EXPECT_FALSE(DriverPreload("/nonexistent/sysfs", nullptr).driverPresent());
}

TEST(DriverPreload, TheUsersHintNamesTheCommandToRun) {
    EXPECT_TRUE(DriverPreload::shouldPreloadDriver());
    EXPECT_EQ(DriverPreload::getPreloadErrorText(),
              "vhci_hcd driver not loaded, try: sudo modprobe vhci_hcd");
}

TEST(ProgramRunner, RunsWithoutAShellDrainsTheOutputAndReturnsTheStatus) {
    struct Case {
        std::vector<std::string> argv;
        int status;
    };
    // The long output would block a child whose pipes are not read; a kill by signal 9 reports 128
    // + 9; a missing program and an empty vector both give NOT_STARTED.
    for (const Case& c : std::vector<Case>{
             {{"/bin/true"}, 0},
             {{"/bin/sh", "-c", "exit 3"}, 3},
             // Far more output than a pipe holds, on both streams.
             {{"/bin/sh", "-c", "head -c 1000000 /dev/zero; head -c 200000 /dev/zero >&2; exit 5"},
              5},
             // Arguments are passed as they are: no shell splits "a;b".
             {{"/usr/bin/test", "a;b", "=", "a;b"}, 0},
             {{"/bin/sh", "-c", "kill -9 $$"}, 128 + 9},
             {{"/nonexistent/modprobe", "vhci-hcd"}, ProgramRunner::NOT_STARTED},
             {{}, ProgramRunner::NOT_STARTED},
         }) {
        // The last argument names the failing case.
        EXPECT_EQ(ProgramRunner::run(c.argv), c.status)
            << (c.argv.empty() ? "(none)" : c.argv.back());
    }
}

}  // namespace
