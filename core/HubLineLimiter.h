#pragma once
// Lines a hub can make the client log again and again, at its own will
// (its messages and notices, records it gets wrong, administration answers
// and packages nobody asked for), are written a few times a period and then
// counted: once the period is over one line tells how many more there were,
// "… 1,234 more messages like this from hub VX02-Hub (10.0.0.5:18574) in the
// last minute". Without it a hub's flood rotated the log file (32 KiB) until
// the flood's own first lines and the warnings about it were gone.
//
// Multicast DNS lets anyone on the network appear as many hubs, so each kind
// of line is also held to a few lines a period, and a bound of bytes, for
// all hubs together; each hub's count line is still written.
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

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "core/HubLineKind.h"
#include "core/HubLineSource.h"

class HubLineLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // The period over which lines are counted.
    static constexpr std::chrono::milliseconds kPeriod = std::chrono::minutes(1);
    // Lines of one kind from one hub written in a period: enough to show
    // what the hub sends, few enough that the log keeps what came before.
    static constexpr std::size_t kLinesPerHub = 5;
    // Lines of one kind from all hubs together written in a period.
    static constexpr std::size_t kLinesAllHubs = 10;
    // Bytes of the lines of one kind from all hubs together written in a
    // period: a quarter of what the log file holds before it rotates. A line
    // is written while less than this has been, so a period may end one
    // line over (a hub's text as a box shows it, some 4 KiB).
    static constexpr std::size_t kBytesAllHubs = 8192;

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
    // One kind of line from one hub in its current period.
    struct HubPeriod {
        Clock::time_point start;
        std::size_t written = 0;
        std::uint64_t held = 0;
        wxString hub;  // "hub VX02-Hub (10.0.0.5:18574)"
    };
    // One kind of line from all hubs in its current period.
    struct KindPeriod {
        Clock::time_point start;
        bool open = false;
        std::size_t lines = 0;
        std::size_t bytes = 0;
    };
    // The kind, and the hub's address or, without one, its connection.
    using HubKey = std::pair<HubLineKind, wxString>;
    static HubKey keyOf(HubLineKind kind, const HubLineSource& source);

    // The count lines of the periods that are over at `now` (all with
    // `all`); those periods are forgotten. Under the lock.
    std::vector<wxString> takeEnded(Clock::time_point now, bool all);
    wxString countLine(HubLineKind kind, const HubPeriod& period) const;
    static void writeLines(const std::vector<wxString>& lines);

    const std::chrono::milliseconds period_;
    const std::function<Clock::time_point()> now_;

    std::mutex mutex_;
    std::map<HubKey, HubPeriod> hubs_;
    std::map<HubLineKind, KindPeriod> kinds_;
    // When the earliest period of hubs_ ends.
    Clock::time_point nextEnd_ = Clock::time_point::max();
};
