#pragma once
// Lines a hub can make the client log again and again, at its own will
// (its messages and notices, records it gets wrong, administration answers
// and packages nobody asked for, the lines of connections it keeps closing),
// are written a few times a period and then counted: once the period is over
// one line tells how many more there were, "… 1,234 more messages like this
// from hub VX02-Hub (10.0.0.5:18574) in the last minute". Without it a hub's
// flood rotated the log file (32 KiB) until the flood's own first lines and
// the warnings about it were gone.
//
// Each kind of line has its own allowances (limitsOf):
// - a hub's lines of the kind in a period;
// - for all hubs together, a store of lines and bytes that fills again at a
//   steady pace. Multicast DNS lets anyone on the network appear as many
//   hubs; the store is what bounds them. The connection lines' store holds a
//   start with some tens of hubs, so ordinary use is never held, while hubs
//   that keep dropping the client, or hundreds of hubs, soon empty it.
// An error about a hub is a kind of its own, so a hub's first refusal in a
// period is written whatever its ordinary lines did.
//
// The held lines of a kind are told in one count line a period, however
// many hubs they came from (it names the hubs held most), and that line
// takes its bytes from the kind's store too: the counts are inside the
// bound, also at shut-down after hundreds of hubs.
//
// A hub is known by its address where the line's source gives one, so a hub
// that keeps closing its connection and being connected again (a new
// connection each time) is held all the same; otherwise by its connection.
//
// A count line is written when the next line comes after its period, when
// writeCounts finds the period over (a timer of the application) and, for
// every period, at shut-down. Lines of no hub (connection 0, no address)
// are never held.
//
// Any thread: hub threads log through it as well as the main thread. Count
// lines are logged after the limiter's lock is released.

#include <wx/string.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "core/HubLineKind.h"
#include "core/HubLineSource.h"

class HubLineLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // The period over which lines are counted.
    static constexpr std::chrono::milliseconds kPeriod = std::chrono::minutes(1);
    // What each log line takes besides its text: the time stamp, the level
    // tag and the line end ("2026-12-15 20:26:27 INFO  :", "\n").
    static constexpr std::size_t kLineStampBytes = 28;
    // The hubs a kind keeps apart in a period. Lines of further hubs draw on
    // the store alone and are counted together as "other hubs".
    static constexpr std::size_t kMostHubsPerKind = 4096;
    // The hubs a count line names, the ones held most.
    static constexpr std::size_t kHubsNamedInCount = 3;

    struct Limits {
        std::size_t linesPerHub;  // one hub's lines written in a period
        // All hubs together: the store's lines and bytes (stamps included),
        // full at the start, and what comes back to it in a period.
        std::size_t storeLines;
        std::size_t storeBytes;
        std::size_t linesPerPeriod;
        std::size_t bytesPerPeriod;
    };
    static constexpr Limits limitsOf(HubLineKind kind);

    // `now` is the clock (a test's may be moved by hand).
    explicit HubLineLimiter(std::chrono::milliseconds period = kPeriod,
                            std::function<Clock::time_point()> now = &Clock::now);

    // Whether a line of `bytes` bytes may be written now; when not, it is
    // counted for its hub. Count lines of periods that are over are written
    // first.
    bool admit(HubLineKind kind, const HubLineSource& source, std::size_t bytes);

    // Writes the count lines of the periods that are over, or with `all` of
    // every period (at shut-down), and forgets those periods.
    void writeCounts(bool all);

    std::chrono::milliseconds period() const { return period_; }

private:
    // One hub's lines of a kind in the kind's current period.
    struct HubCount {
        std::size_t written = 0;
        std::uint64_t held = 0;
        wxString hub;  // "hub VX02-Hub (10.0.0.5:18574)"
    };
    // One kind of line from all hubs.
    struct KindState {
        bool open = false;  // a period runs
        Clock::time_point start;
        // By the hub's address or, without one, "#" and its connection.
        std::map<wxString, HubCount> hubs;
        std::uint64_t othersHeld = 0;  // of hubs beyond kMostHubsPerKind
        // The store, filled up to `filled`.
        double lines = 0;
        double bytes = 0;
        Clock::time_point filled;
        bool stocked = false;
    };
    static constexpr std::size_t kKinds = static_cast<std::size_t>(HubLineKind::Count);

    void fill(KindState& state, const Limits& limits, Clock::time_point now) const;
    // The count lines of the periods that are over at `now` (all with
    // `all`); those periods are forgotten. Under the lock.
    std::vector<wxString> takeEnded(Clock::time_point now, bool all);
    wxString countLine(HubLineKind kind, const KindState& state) const;
    static void writeLines(const std::vector<wxString>& lines);

    const std::chrono::milliseconds period_;
    const std::function<Clock::time_point()> now_;

    std::mutex mutex_;
    std::array<KindState, kKinds> kinds_;
    // When the earliest period of kinds_ ends.
    Clock::time_point nextEnd_ = Clock::time_point::max();
};

constexpr HubLineLimiter::Limits HubLineLimiter::limitsOf(HubLineKind kind) {
    switch (kind) {
        case HubLineKind::Connection:
            // A connection writes some five lines (connected, the client
            // certificate, logged in, ended, closed) of some 100 bytes: a hub
            // may connect six times a period, which is what comes back to the
            // store in a period, so one hub alone never empties it. The store
            // holds a start with 40 hubs; hubs that keep dropping the client
            // write some 26 KiB in their first 200 s (counts included), less
            // than one log file holds.
            return {30, 200, 16 * 1024, 30, 3 * 1024};
        case HubLineKind::ConnectionError:
            return {5, 30, 8 * 1024, 10, 4 * 1024};
        default:
            // Enough to show what a hub sends, few enough that the log keeps
            // what came before: 10 lines and 8 KiB a period from all hubs,
            // so a period may end one long line (a box's text, some 4 KiB)
            // over.
            return {5, 10, 8 * 1024, 10, 8 * 1024};
    }
}
