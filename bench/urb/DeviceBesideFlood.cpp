/*
 * Measures a device's bulk-in throughput in three states: with no flood, with a flood of hubs
 * while the main thread takes the bus in, and with that flood while the bus is left full.
 * runBeside runs the load on its own thread, while the main thread either handles queued messages
 * and the active wx loop or stays out of the way. The flood is started, released and pumped until
 * every hub has sent texts before the taken-in runs; for the held runs, the bus queue is first
 * stuffed to capacity with EVT_SHOW_ABOUT posts. The result is met only if each flooded median
 * reaches half of the unflooded one and every connection check passes.
 */
#include "bench/urb/DeviceBesideFlood.h"

#include <wx/evtloop.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/urb/FloodHubs.h"
#include "bench/urb/UrbLoad.h"
#include "bench/urb/UrbReport.h"
#include "core/Bus.h"
#include "core/BusQueue.h"
#include "core/HubMemory.h"
#include "hub/Connection.h"

namespace urb_bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t FLOOD_HUBS = 40;
// 8,000,000 bytes per flooding text.
constexpr uint32_t TEXT_BYTES = 8000000;
// 131072 bytes per transfer.
constexpr uint32_t TRANSFER = 128 * 1024;
// Each flooded rate against the unflooded one.
constexpr double FLOODED_OF_ALONE = 0.5;

// One case together with its runs in each of the three states.
struct FloodCase {
    UrbCase c;
    PathRuns alone, takenIn, held;
};

const char* verdict(bool met) {
    return met ? "met" : "not met";
}

// Runs the load on a thread of its own; the main thread takes the bus in
// meanwhile, or (pump false) leaves it as it is.
UrbResult runBeside(UrbLoad& load, const UrbCase& c, std::chrono::milliseconds perRun, bool pump) {
    // done is atomic because the runner writes it while the main thread polls it; result is read
    // only after join.
    std::atomic<bool> done{false};
    UrbResult result;
    std::thread runner([&] {
        result = load.run(c, perRun);
        done = true;
    });
    // With pump false the loop is skipped and the main thread just joins, so nothing takes the bus
    // in during the run.
    while (pump && !done) {
        handleQueuedMessages();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->DispatchTimeout(5);
    }
    runner.join();
    return result;
}

// Stops at the deadline or as soon as until returns true; with no until, only the deadline counts.
void pumpFor(std::chrono::milliseconds length, const std::function<bool()>& until = nullptr) {
    const auto end = Clock::now() + length;
    while (Clock::now() < end && !(until && until())) {
        handleQueuedMessages();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->DispatchTimeout(5);
    }
}

void printRuns(const char* name, const PathRuns& p, const PathRuns& alone) {
    // share is 0 when alone's median is 0. For example, 40 MB/s flooded against 100 MB/s alone
    // gives 0.40, which is below 0.50 and so not met.
    const double share = alone.medianMb() > 0 ? p.medianMb() / alone.medianMb() : 0;
    std::printf("  %-26s %9.1f MB/s (%.1f-%.1f) %9.0f us p99%s", name, p.medianMb(), p.minMb(),
                p.maxMb(), p.roundTrip(0.99), p.ok ? "" : "  FAILED");
    // Comparing addresses picks out the alone row itself, which shows no share.
    if (&p != &alone)
        std::printf("  %.2f of alone (at least %.2f): %s", share, FLOODED_OF_ALONE,
                    verdict(p.ok && share >= FLOODED_OF_ALONE));
    std::printf("\n");
}

}  // namespace

bool runDeviceBesideFlood(UrbLink& link, Application* app, std::atomic<ClientDriver*>* slot,
                          const Connection& device, std::chrono::milliseconds perRun, int runs) {
    UrbLoad load(link);
    std::vector<FloodCase> cases;
    for (const unsigned outstanding : {1u, 8u})
        cases.push_back({{UrbCase::BulkIn, TRANSFER, outstanding}, {}, {}, {}});
    std::printf(
        "\nThe device beside a flood: %zu other hubs send LZ4-compressed texts of %u bytes as "
        "fast as the client reads them; %d runs of %.1f s per case and state, medians\n",
        FLOOD_HUBS, TEXT_BYTES, runs, perRun.count() / 1000.0);
    std::fflush(stdout);
    for (FloodCase& fc : cases) {
        for (int run = 0; run < runs; ++run)
            fc.alone.add(runBeside(load, fc.c, perRun, true), {});
    }

    FloodHubs flood(app, slot);
    std::string error;
    // A flood that cannot start ends the measurement as not met.
    if (!flood.start(FLOOD_HUBS, TEXT_BYTES, &error)) {
        std::printf("  the flood did not start: %s\n", error.c_str());
        return false;
    }
    flood.release();
    // In full swing: every hub's texts coming in.
    pumpFor(std::chrono::seconds(60), [&] { return flood.textsHandled() >= 2 * FLOOD_HUBS; });
    const uint64_t textsBefore = flood.textsHandled();
    const auto takenInStart = Clock::now();
    for (FloodCase& fc : cases) {
        for (int run = 0; run < runs; ++run)
            fc.takenIn.add(runBeside(load, fc.c, perRun, true), {});
    }
    // For example, 600 texts handled over 1.5 s of taken-in runs gives 400 texts a second.
    const double textsPerSecond =
        static_cast<double>(flood.textsHandled() - textsBefore) /
        std::chrono::duration<double>(Clock::now() - takenInStart).count();

    // The main thread stops taking the bus in: it fills, and the flood's
    // texts fill what the client holds for hubs.
    while (busQueue().size() < busQueue().capacity())
        postMessage(EVT_SHOW_ABOUT);
    // Waits up to 30 s, sleeping rather than pumping so the bus stays full, until the hubs'
    // message pool holds waiting messages.
    const auto heldStart = Clock::now();
    while (hub_memory::messages().waiting() == 0 &&
           Clock::now() - heldStart < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // poolFull is only reported; it does not affect the verdict.
    const bool poolFull = hub_memory::messages().waiting() > 0;
    for (FloodCase& fc : cases) {
        for (int run = 0; run < runs; ++run)
            fc.held.add(runBeside(load, fc.c, perRun, false), {});
    }
    // The bus is taken in again for 2 s before the connections are checked.
    pumpFor(std::chrono::seconds(2));
    // Requires the device connection's state to be 1, no flooding hub ended, and all of them
    // logged in.
    const bool neverDropped = device.getState() == 1 && flood.ended() == 0 && flood.allLoggedIn();
    flood.stop();

    std::printf("  the client took %.0f texts a second in while the bus was taken in%s\n",
                textsPerSecond,
                poolFull ? "; held, the texts filled the hubs' message pool"
                         : "; held, the texts did not fill the hubs' message pool");
    // With alone at 100 MB/s, a flooded median of 50 MB/s passes and 49.9 MB/s fails; a failed run
    // set fails outright.
    bool met = neverDropped;
    for (const FloodCase& fc : cases) {
        std::printf("%s\n", fc.c.name().c_str());
        printRuns("alone", fc.alone, fc.alone);
        printRuns("flood, bus taken in", fc.takenIn, fc.alone);
        printRuns("flood, bus held full", fc.held, fc.alone);
        for (const PathRuns* p : {&fc.takenIn, &fc.held})
            met = met && p->ok && p->medianMb() >= FLOODED_OF_ALONE * fc.alone.medianMb();
    }
    std::printf("  the device's hub and the %zu flooding hubs stayed connected throughout: %s\n",
                FLOOD_HUBS, verdict(neverDropped));
    std::fflush(stdout);
    return met;
}

}  // namespace urb_bench
