#pragma once
// The lines hubs make the client log: what is new is written, what repeats
// is counted. The log is the user's record of what happened, and it keeps
// two files of some 32 KiB (FileCustomLog): without a bound, a hub's flood
// (its messages, notices, records it gets wrong, packages nobody asked for,
// unasked acknowledgements, connections it keeps closing) rotated the log
// until the warnings before it were gone.
//
// - News (HubLineNews) is written at once: a hub's first connection of an
//   hour, the first of each kind of its connection errors, the first
//   "kicked off" of each device this client used, the connection of a hub
//   the user asked for. The news of hubs found on the network, which anyone
//   there can make up, is paid from a store of its own, so that it and the
//   repeats together write less than one log file in any kWindowPeriods.
// - Everything else is a repeat. Repeats of all kinds and all hubs share one
//   store of bytes, count lines included, which is full at the start and
//   fills again at a steady pace. Its burst and pace come from the log's
//   rotation size, so that in any kWindowPeriods they write at most half a
//   log file: a line written before any flood is still in the log a quarter
//   of an hour later, with room left for the flood's news. A hub writes at
//   most kLinesPerHub repeats a period, and after its first one of a period
//   it may not take the store below half, which is kept for the others.
// - Once a period is over, one line counts what was held, by kind, naming
//   the hubs held most: "… 1,234 more messages like this from hub VX02-Hub
//   (10.0.0.5:18574) in the last minute". It is paid from the store, which
//   may then owe at most one period's refill; while a count waits for room
//   no repeat is written, so it comes at most a period late.
//
// A hub is known by its address where the line's source gives one, so a hub
// that keeps closing its connection and being connected again (a new
// connection each time) is the same hub; otherwise by its connection. Lines
// of no hub (connection 0, no address) are never held.
//
// Count lines are written when the next line comes after their period, when
// writeCounts finds the period over (a timer of the application), and at
// shut-down. Any thread: hub threads log through it as well as the main
// thread. Count lines are logged after the limiter's lock is released.

#include <wx/string.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "core/FileCustomLog.h"
#include "core/HubLineKind.h"
#include "core/HubLineNews.h"
#include "core/HubLineSource.h"
#include "core/LineStore.h"

class HubLineLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // The period over which repeats are counted and the store fills again.
    static constexpr std::chrono::milliseconds kPeriod = std::chrono::minutes(1);
    // What each log line takes besides its text: the time stamp, the level
    // tag and the line end ("2026-12-15 20:26:27 INFO  :", "\n").
    static constexpr std::size_t kLineStampBytes = 28;

    // The bound on repeats, from the size the log file rotates above:
    // at most kWindowBytes in any kWindowPeriods (a quarter of an hour),
    // that is the burst, a refill for each period and the one period's
    // refill a count line may owe. With 32 KiB files: a burst of 8 KiB,
    // 512 bytes a minute, 16 KiB in any 15 minutes.
    static constexpr std::size_t kLogFileBytes = FileCustomLog::kRotateAbove;
    static constexpr std::size_t kWindowPeriods = 15;
    static constexpr std::size_t kWindowBytes = kLogFileBytes / 2;
    static constexpr std::size_t kBurstBytes = kWindowBytes / 2;
    static constexpr std::size_t kRefillBytes = (kWindowBytes - kBurstBytes) / (kWindowPeriods + 1);
    static_assert(kBurstBytes + (kWindowPeriods + 1) * kRefillBytes <= kLogFileBytes / 2,
                  "repeats in any window stay within half a log file");
    // The news of hubs found on the network (HubLineNews), which anyone
    // there can make up, has a store of its own, made the same way: a burst
    // that holds the first connections of some 30 hubs, and a refill that
    // keeps it, with the repeats, below one log file in any window, so a
    // line written before both floods is still in the log (in its file or
    // the one it rotated to) a quarter of an hour later. With 32 KiB files:
    // 12 KiB, 192 bytes a minute, 15 KiB in any 15 minutes.
    static constexpr std::size_t kFoundWindowBytes = kLogFileBytes / 2 - kLogFileBytes / 32;
    static constexpr std::size_t kFoundBurstBytes = kLogFileBytes * 3 / 8;
    static constexpr std::size_t kFoundRefillBytes =
        (kFoundWindowBytes - kFoundBurstBytes) / (kWindowPeriods + 1);
    static_assert(kFoundBurstBytes + (kWindowPeriods + 1) * kFoundRefillBytes + kBurstBytes +
                          (kWindowPeriods + 1) * kRefillBytes <
                      kLogFileBytes,
                  "repeats and found hubs' news in any window stay below one log file");
    // A count line is cut to what one period's refill pays.
    static constexpr std::size_t kCountLineBytes = kRefillBytes - kLineStampBytes;
    // A hub's line is cut to this (a box's text may be 4,608 characters of
    // three bytes each), so that a full store always pays for it.
    static constexpr std::size_t kLongestLineBytes = kBurstBytes * 3 / 4;
    static_assert(kLongestLineBytes + kLineStampBytes <= kBurstBytes, "a full store pays any line");
    // One hub's repeats written in a period.
    static constexpr std::size_t kLinesPerHub = 5;
    // The hubs kept apart in a period and in a count; those beyond are
    // counted together as "more than 4,096 hubs".
    static constexpr std::size_t kMostHubsCounted = 4096;
    // The hubs a count line names, the ones held most, each cut to this.
    static constexpr std::size_t kHubsNamedInCount = 3;
    static constexpr std::size_t kHubNameInCount = 64;
    // A hub's news comes again after this many periods (an hour).
    static constexpr std::size_t kNewsPeriods = 60;

    // `now` is the clock (a test's may be moved by hand).
    explicit HubLineLimiter(std::chrono::milliseconds period = kPeriod,
                            std::function<Clock::time_point()> now = &Clock::now);

    // Whether a line of `bytes` bytes may be written now; when not, it is
    // counted. `line` tells lines apart for the news: the line's kind, its
    // place in the code and what it is about, as one key. A count line due
    // is written first.
    bool admit(HubLineKind kind, const HubLineSource& source, std::size_t bytes,
               std::uint64_t line = 0);

    // Writes the count line when its period is over and the store pays it,
    // or with `all` in any case (at shut-down).
    void writeCounts(bool all);

    // The hub at this address ("host:port") is in the known-hub list.
    void knownHub(const wxString& address);
    // The user asked for the hub at this address: its lines are news again.
    void askedFor(const wxString& address);

    std::chrono::milliseconds period() const { return period_; }

private:
    // A hub's repeats held since the last count line.
    struct HeldHub {
        std::uint64_t held = 0;
        wxString name;  // "hub VX02-Hub (10.0.0.5:18574)", cut
    };
    static constexpr std::size_t kKinds = static_cast<std::size_t>(HubLineKind::Count);

    // Under the lock: a period that is over starts the next; the store
    // fills up to now.
    void advance(Clock::time_point now);
    bool admitRepeat(const wxString& key, std::size_t bytes);
    void hold(HubLineKind kind, const HubLineSource& source, const wxString& key);
    // The count line, when one is due (or, with `all`, held) and paid; the
    // counts then start again.
    wxString takeCount(bool all);
    wxString countLine() const;

    const std::chrono::milliseconds period_;
    const std::function<Clock::time_point()> now_;

    std::mutex mutex_;
    HubLineNews news_;
    bool started_ = false;
    Clock::time_point periodStart_;
    // The repeats' store; below zero while a count line owes.
    LineStore store_;
    // The repeats each hub wrote in this period.
    std::map<wxString, std::size_t> written_;
    // What was held since the last count line, and over how many periods.
    std::array<std::uint64_t, kKinds> heldKinds_{};
    std::uint64_t heldTotal_ = 0;
    std::map<wxString, HeldHub> heldHubs_;
    std::uint64_t othersHeld_ = 0;  // of hubs beyond kMostHubsCounted
    std::size_t heldPeriods_ = 0;
    bool countDue_ = false;
};
