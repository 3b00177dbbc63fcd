#pragma once
// What the urb bench prints: each case's paths side by side, what the
// process's threads spent per transfer on each path, and the goals with
// "met" or "not met".

#include <map>
#include <string>
#include <vector>

#include "bench/urb/ThreadUse.h"
#include "bench/urb/UrbLoad.h"

namespace urb_bench {

double quantile(std::vector<double> values, double q);

// One path's runs of one case.
struct PathRuns {
    std::vector<double> transfersPerSecond;
    std::vector<double> mbPerSecond;
    std::vector<double> secondMb;      // every whole second of every run
    std::vector<double> roundTripsUs;  // every transfer of every run
    std::vector<double> runMedianUs;   // each run's median round trip
    uint64_t transfers = 0;
    SideUse use;  // what the threads spent over the runs
    // From one more run with system calls counted.
    SideUse counted;
    uint64_t countedTransfers = 0;
    bool ok = true;

    void add(const UrbResult& result, const SideUse& spent);
    double medianRate() const { return quantile(transfersPerSecond, 0.5); }
    double medianMb() const { return quantile(mbPerSecond, 0.5); }
    double minMb() const { return quantile(mbPerSecond, 0); }
    double maxMb() const { return quantile(mbPerSecond, 1); }
    double roundTrip(double q) const { return quantile(roundTripsUs, q); }
};

struct CaseRuns {
    UrbCase c;
    PathRuns client, tls, direct;
};

// A device attached and no traffic: what the client's threads spent.
struct IdleUse {
    double seconds = 0;
    Use client;
    std::map<std::string, Use> threads;  // the client's, by name
};

// A device whose kernel side stops reading: its answers wait in the
// device's stream, one per command the kernel has outstanding, each at most
// the length the command asked for (the client cuts longer replies) and at
// most 8 MiB. That is the bound: the client holds no more than the kernel
// has in flight for the device, and it never reads more of the hub link on
// the device's account than those answers.
struct HeldMemory {
    unsigned outstanding = 0;
    double heldMiB = 0;   // resident memory grown while nothing was read
    double boundMiB = 0;  // the outstanding transfers' lengths
    bool ok = false;
};

void printHeader(int runs, double secondsPerRun);
void report(const CaseRuns& r);
// loadBefore, loadAfter: the machine's load average around the runs.
void reportGoals(const std::vector<CaseRuns>& all, double loadBefore, double loadAfter);
void reportIdle(const IdleUse& idle);
void reportMemory(const HeldMemory& held);

// The machine's one-minute load average.
double loadAverage();

}  // namespace urb_bench
