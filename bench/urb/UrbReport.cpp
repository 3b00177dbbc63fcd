/*
 * Turns the runs of each case into printed tables and verdicts. PathRuns::add gathers one path's
 * runs, quantile picks medians, spreads and tails out of them, and report prints a case's three
 * paths side by side. Once all cases are done, reportGoals checks the control and bulk goals
 * against the baselines; reportIdle and reportMemory judge the idle client and the memory a device
 * holds against fixed limits.
 */
#include "bench/urb/UrbReport.h"

#include <algorithm>
#include <cstdio>

namespace urb_bench {

namespace {

// One outstanding control transfer against the floor its baselines set: the
// client path is a TLS echo and a socket echo in series.
constexpr double MEDIAN_OVER_FLOOR = 1.15;
// The p99 gets more room than the median (1.15x) because tails vary more between runs.
constexpr double P99_OVER_FLOOR = 1.3;
// Bulk 64 KiB with 8 outstanding, against the TLS echo's throughput, and
// the slowest whole second of the client's runs.
constexpr double BULK_OF_TLS = 0.9;
constexpr double BULK_SLOWEST_SECOND_MB = 400;
// An idle client: at most this share of one CPU.
constexpr double IDLE_CPU_SHARE = 0.001;

const char* verdict(bool met) {
    return met ? "met" : "not met";
}

// Returns null when the "only" filter left the case out, and then its goal is not reported.
const CaseRuns* find(const std::vector<CaseRuns>& all, UrbCase::Kind kind, uint32_t size,
                     unsigned outstanding) {
    for (const CaseRuns& r : all) {
        if (r.c.kind == kind && r.c.size == size && r.c.outstanding == outstanding)
            return &r;
    }
    return nullptr;
}

void printPath(const char* name, const PathRuns& p) {
    std::printf("  %-12s %10.0f /s %9.1f MB/s (%.1f-%.1f) %9.1f %9.1f %9.1f us%s\n", name,
                p.medianRate(), p.medianMb(), p.minMb(), p.maxMb(), p.roundTrip(0.5),
                p.roundTrip(0.99), quantile(p.runMedianUs, 0), p.ok ? "" : "  FAILED");
}

std::string syscallsText(double syscalls) {
    char text[32];
    if (syscalls < 0)
        return "-";
    std::snprintf(text, sizeof text, "%.1f", syscalls);
    return text;
}

void printUse(const char* name, const PathRuns& p) {
    // Sleeps and CPU come from the timed runs over all their transfers, and system calls only from
    // the counted run over its own transfers; -1 marks a path with no counted run.
    SideUse each = p.use.per(static_cast<double>(p.transfers));
    const SideUse calls = p.counted.per(static_cast<double>(p.countedTransfers));
    each.client.syscalls = p.countedTransfers ? calls.client.syscalls : -1;
    each.hub.syscalls = p.countedTransfers ? calls.hub.syscalls : -1;
    each.load.syscalls = p.countedTransfers ? calls.load.syscalls : -1;
    const Use all = each.total();
    std::printf("  %-12s %6.1f (%.1f %.1f %.1f) %8s (%s %s %s) %8.1f (%.1f %.1f %.1f)\n", name,
                all.sleeps, each.client.sleeps, each.hub.sleeps, each.load.sleeps,
                syscallsText(all.syscalls).c_str(), syscallsText(each.client.syscalls).c_str(),
                syscallsText(each.hub.syscalls).c_str(), syscallsText(each.load.syscalls).c_str(),
                all.cpuUs, each.client.cpuUs, each.hub.cpuUs, each.load.cpuUs);
}

void reportControlGoal(const CaseRuns& r) {
    for (const double q : {0.5, 0.99}) {
        const double limit = q == 0.5 ? MEDIAN_OVER_FLOOR : P99_OVER_FLOOR;
        // Example: a TLS echo median of 40 us plus a direct echo median of 10 us gives a 50 us
        // floor, so a client at 55 us is 1.10x and the goal is met.
        const double floor = r.tls.roundTrip(q) + r.direct.roundTrip(q);
        const double ratio = r.client.roundTrip(q) / floor;
        std::printf(
            "  one outstanding control transfer, %s round trip: client %.1f us; floor %.1f us "
            "(TLS echo %.1f + direct echo %.1f); %.2fx the floor (at most %.2fx): %s\n",
            q == 0.5 ? "median" : "p99", r.client.roundTrip(q), floor, r.tls.roundTrip(q),
            r.direct.roundTrip(q), ratio, limit, verdict(ratio <= limit));
    }
}

void reportBulkGoal(const CaseRuns& r) {
    const double ratio = r.client.medianMb() / r.tls.medianMb();
    std::printf(
        "  %s: client %.1f MB/s (runs %.1f-%.1f), TLS echo %.1f MB/s (runs %.1f-%.1f), %.2f of "
        "the TLS echo (at least %.2f): %s\n",
        r.c.name().c_str(), r.client.medianMb(), r.client.minMb(), r.client.maxMb(),
        r.tls.medianMb(), r.tls.minMb(), r.tls.maxMb(), ratio, BULK_OF_TLS,
        verdict(ratio >= BULK_OF_TLS));
    // Empty when each run was under a whole second, the default of 0.5 s included.
    if (r.client.secondMb.empty()) {
        std::printf("  %s: no run lasted a whole second (give 1 s or more per run)\n",
                    r.c.name().c_str());
        return;
    }
    // q = 0 picks the smallest whole second of all the client's runs.
    const double slowest = quantile(r.client.secondMb, 0);
    std::printf(
        "  %s: slowest one-second run of the client %.1f MB/s of %zu (at least %.0f MB/s on a "
        "quiet machine): %s\n",
        r.c.name().c_str(), slowest, r.client.secondMb.size(), BULK_SLOWEST_SECOND_MB,
        verdict(slowest >= BULK_SLOWEST_SECOND_MB));
}

}  // namespace

// Takes a copy, so nth_element never reorders the caller's vector. The index is floor(q * n),
// capped at n - 1: for n = 100, q = 0.5 gives element 50, q = 0.99 gives 99, q = 1 gives the
// maximum, and q = 0 gives the minimum. Empty input gives 0.
double quantile(std::vector<double> values, double q) {
    if (values.empty())
        return 0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(q * values.size()));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

void PathRuns::add(const UrbResult& result, const SideUse& spent) {
    // A single failed run marks the path failed for the whole case.
    ok = ok && result.ok;
    transfersPerSecond.push_back(result.transfersPerSecond());
    mbPerSecond.push_back(result.mbPerSecond());
    secondMb.insert(secondMb.end(), result.secondMb.begin(), result.secondMb.end());
    roundTripsUs.insert(roundTripsUs.end(), result.roundTripsUs.begin(), result.roundTripsUs.end());
    runMedianUs.push_back(quantile(result.roundTripsUs, 0.5));
    transfers += result.transfers;
    use += spent;
}

double loadAverage() {
    double load = 0;
    if (FILE* in = std::fopen("/proc/loadavg", "r")) {
        // Reads the first field, the one-minute average; 0 when the file cannot be read.
        if (std::fscanf(in, "%lf", &load) != 1)
            load = 0;
        std::fclose(in);
    }
    return load;
}

void printHeader(int runs, double secondsPerRun) {
    std::printf(
        "%d runs of %.1f s per case and path; medians, MB/s with the runs' spread,\n"
        "round trips median and p99 over every transfer of the runs, and the lowest of\n"
        "the runs' medians (what a quieter moment gives). Per transfer: the\n"
        "process's sleeps (voluntary context switches), system calls (counted in one\n"
        "more run per path; \"-\" where the kernel offers no tracepoint) and CPU time,\n"
        "each as the sum (client's threads, answering side, load)\n\n",
        runs, secondsPerRun);
    std::printf("  %-12s %13s %14s %11s %9s %9s %9s\n", "path", "transfers", "MB/s", "(spread)",
                "median", "p99", "best run");
}

void report(const CaseRuns& r) {
    std::printf("%s\n", r.c.name().c_str());
    printPath("client", r.client);
    printPath("TLS echo", r.tls);
    printPath("direct echo", r.direct);
    std::printf("  client / TLS echo: %.2f of the throughput, %.2fx the median round trip\n",
                r.client.medianRate() / r.tls.medianRate(),
                r.client.roundTrip(0.5) / r.tls.roundTrip(0.5));
    std::printf("  per transfer   sleeps             syscalls               CPU us\n");
    printUse("client", r.client);
    printUse("TLS echo", r.tls);
    printUse("direct echo", r.direct);
    std::fflush(stdout);
}

void reportGoals(const std::vector<CaseRuns>& all, double loadBefore, double loadAfter) {
    std::printf(
        "\nGoals (medians of the runs; the machine's load average was %.1f before the runs, "
        "%.1f after; other load shows in the spread)\n",
        loadBefore, loadAfter);
    // Only the one-outstanding 18 B control case carries the round-trip goal.
    if (const CaseRuns* r = find(all, UrbCase::ControlIn, 18, 1))
        reportControlGoal(*r);
    for (const UrbCase::Kind kind : {UrbCase::BulkIn, UrbCase::BulkOut}) {
        if (const CaseRuns* r = find(all, kind, 65536, 8))
            reportBulkGoal(*r);
    }
    std::fflush(stdout);
}

void reportIdle(const IdleUse& idle) {
    std::printf("\nIdle (load average %.1f)\n", loadAverage());
    // The keep-alive thread's steps and pings are the link's own rhythm and
    // most of what an idle client spends; the threads that carry transfers
    // must not run at all without traffic. The goal is stated on both
    // figures, the whole client's and the client's without that thread.
    const auto keepAlive = idle.threads.find("hub-keepalive");
    Use carrying = idle.client;
    if (keepAlive != idle.threads.end())
        carrying = carrying - keepAlive->second;
    // Example: 10 s at a 0.001 share gives a limit of 10000 us, which is 10 ms of CPU.
    const double limitUs = idle.seconds * 1e6 * IDLE_CPU_SHARE;
    std::printf(
        "  idle with a device attached, %.0f s without traffic, at most %.1f ms of CPU:\n"
        "    the whole client (every thread, the keep-alive thread too): %.2f ms of CPU, slept "
        "%.0f times: %s\n"
        "    the client without the keep-alive thread: %.2f ms of CPU, slept %.0f times: %s\n",
        idle.seconds, limitUs / 1000.0, idle.client.cpuUs / 1000.0, idle.client.sleeps,
        verdict(idle.client.cpuUs <= limitUs), carrying.cpuUs / 1000.0, carrying.sleeps,
        verdict(carrying.cpuUs <= limitUs));
    std::printf("   ");
    for (const auto& [name, use] : idle.threads) {
        // Threads that neither slept nor used 10 us of CPU are left off the list.
        if (use.sleeps > 0 || use.cpuUs >= 10)
            std::printf(" %s %.2f ms %.0f sleeps;", name.c_str(), use.cpuUs / 1000.0, use.sleeps);
    }
    std::printf("\n");
    std::fflush(stdout);
}

void reportMemory(const HeldMemory& held) {
    // Allocator slack and the hub side's own buffers on top of the answers.
    const bool met = held.ok && held.heldMiB <= held.boundMiB * 1.25 + 8;
    std::printf(
        "  memory of a device whose kernel side stops reading: the answers to the commands it "
        "has outstanding, each at most its length (8 MiB at most), nothing more; %u bulk IN "
        "64 KiB outstanding held %.1f MiB (their lengths: %.1f MiB): %s\n",
        held.outstanding, held.heldMiB, held.boundMiB, verdict(met));
    std::fflush(stdout);
}

}  // namespace urb_bench
