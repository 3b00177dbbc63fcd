#pragma once
// The kernel's side of one device's USB/IP stream, as a load generator: it
// keeps a given number of commands outstanding (control IN, bulk IN or bulk
// OUT of one size) and counts the answers, the way vhci_hcd drives a device
// for a program with several transfers queued.

#include <chrono>
#include <cstdint>
#include <string>

namespace urb_bench {

struct UrbCase {
    enum Kind { ControlIn, BulkIn, BulkOut };
    Kind kind = BulkIn;
    uint32_t size = 0;  // transfer length (control IN: GET_DESCRIPTOR of the device, 18)
    unsigned outstanding = 1;
    std::string name() const;
};

struct UrbResult {
    uint64_t transfers = 0;
    uint64_t bytes = 0;  // data moved, either way
    double seconds = 0;
    bool ok = true;
    double mbPerSecond() const { return seconds > 0 ? bytes / seconds / 1e6 : 0; }
    double transfersPerSecond() const { return seconds > 0 ? transfers / seconds : 0; }
};

class UsbipLoad {
public:
    // fd: the kernel's end of the stream; not owned.
    explicit UsbipLoad(int fd) : fd_(fd) {}

    // SET_CONFIGURATION 1, answered.
    bool configure();
    UrbResult run(const UrbCase& c, std::chrono::milliseconds duration);

private:
    int fd_;
    uint32_t seqnum_ = 0;
};

}  // namespace urb_bench
