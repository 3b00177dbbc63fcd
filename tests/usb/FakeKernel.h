#pragma once
// The kernel's vhci_hcd for the driver under test: a sysfs tree of real files
// (status files, attach and detach) in a temporary folder, and, on attach, a
// reference to the socket handed over (as the kernel takes one), served by
// the test as a KernelEnd. Detach shuts that end down, as the kernel does.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/TempHome.h"
#include "tests/support/WaitUntil.h"
#include "tests/usb/KernelEnd.h"
#include "usb/VhciPorts.h"

namespace usb_testing {

// The temporary folder comes first, so that it exists before the sysfs
// reader is pointed at it.
struct FakeKernelFolder {
    testing_support::TempDir dir_;
};

class FakeKernel : private FakeKernelFolder, public VhciPorts {
public:
    struct Layout {
        bool newLayout = true;
        int controllers = 1;
        int hsPorts = 4;  // per controller; the old layout has only these
        int ssPorts = 4;
    };

    FakeKernel() : FakeKernel(Layout{}) {}
    explicit FakeKernel(Layout layout);

    std::string sysfsRoot() const { return dir_.path(); }
    // The controller folder with attach, detach and the status files.
    std::string folder() const;

    int usbip_vhci_attach_device(int port, int socketFd, uint32_t deviceId,
                                 unsigned usbipSpeed) override;
    int usbip_vhci_detach_device(int port) override;

    // The kernel end of the n-th attach (0 first), waiting for it.
    std::shared_ptr<KernelEnd> attached(
        size_t n, std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);
    size_t attachCount() const;
    std::vector<std::string> attachLines() const;
    std::vector<std::string> detachLines() const;
    // Whether the status files show the port in use.
    bool portInUse(int port) const;
    // Makes writing the attach file fail from now on.
    void breakAttachFile();

private:
    void writeStatusFiles();

    Layout layout_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<KernelEnd>> ends_;
    std::map<int, std::shared_ptr<KernelEnd>> portEnds_;
    std::vector<std::string> attachLines_;
    std::vector<std::string> detachLines_;
};

}  // namespace usb_testing
