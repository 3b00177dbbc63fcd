#pragma once
// The kernel's side of vhci_hcd for a daemon in a sandbox, as far as a test
// can play it. The sandbox's attach file becomes a pipe: a daemon that
// attaches a device opens it and waits there until the test reads it.
// Meanwhile the test takes a copy of each of the daemon's sockets (as a
// debugger could, pidfd_getfd), then reads the attach line "<port> <socket>
// <device id> <speed>" and keeps the copy of the socket it names: the
// device's stream, which the kernel takes on a real attach. From then on
// the daemon serves the device as it would for the kernel.
//
// Needs leave to look into the daemon (the test's own child, run by the
// same user); where the system refuses it, error() says so.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/app/DaemonSetup.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/WaitUntil.h"
#include "tests/usb/KernelEnd.h"

namespace app_test {

class DaemonVhciEnd {
public:
    // Makes the sandbox's attach file a pipe; before the daemon attaches.
    explicit DaemonVhciEnd(const testing_support::VnxSandbox& sandbox);
    ~DaemonVhciEnd();
    DaemonVhciEnd(const DaemonVhciEnd&) = delete;
    DaemonVhciEnd& operator=(const DaemonVhciEnd&) = delete;

    // Takes the next attach of the daemon `pid`, on a thread of its own.
    void expectAttach(pid_t pid);
    // The device's stream of that attach once it came; null after the
    // deadline or when the attach could not be taken (error() says why).
    std::shared_ptr<usb_testing::KernelEnd> attached(
        std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);
    std::string error() const;
    // Whether the system refused the test its look into the daemon (error()
    // says so): a test that needs the device then has to be skipped.
    bool refused() const;

    // Uses the device `item` ("HUB.ADDRESS") of the daemon `pid` over its
    // channel, takes the device's stream and sets its configuration as the
    // kernel does after an attach (the request of sequence number 1): the
    // stream, or null when any of it failed (error() says why).
    std::shared_ptr<usb_testing::KernelEnd> useConfigured(pid_t pid, const SandboxChannel& channel,
                                                          const std::string& item);

private:
    void take(pid_t pid);
    void finish(std::shared_ptr<usb_testing::KernelEnd> end, const std::string& error);

    const std::string pipe_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::shared_ptr<usb_testing::KernelEnd> end_;
    std::string error_;
};

}  // namespace app_test
