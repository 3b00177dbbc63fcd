#pragma once
// A load generator on one link: it keeps a given number of commands
// outstanding (control IN, bulk IN or bulk OUT of one size), the way
// vhci_hcd drives a device for a program with several transfers queued, and
// counts the answers and times each one's round trip.

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/urb/UrbLink.h"

namespace urb_bench {

struct UrbResult {
    uint64_t transfers = 0;
    uint64_t bytes = 0;  // data moved, either way
    double seconds = 0;
    bool ok = true;
    // Microseconds from each command's write to its answer's arrival.
    std::vector<double> roundTripsUs;
    // MB/s of each whole second of the run (none in a run under a second).
    std::vector<double> secondMb;
    double mbPerSecond() const { return seconds > 0 ? bytes / seconds / 1e6 : 0; }
    double transfersPerSecond() const { return seconds > 0 ? transfers / seconds : 0; }
};

class UrbLoad {
public:
    // link: used from two threads during run, one writing and one reading.
    explicit UrbLoad(UrbLink& link) : link_(link) {}

    UrbResult run(const UrbCase& c, std::chrono::milliseconds duration);

private:
    UrbLink& link_;
    uint32_t seqnum_ = 1;  // 1 went to the configuration
};

}  // namespace urb_bench
