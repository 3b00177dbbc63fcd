#pragma once
// Which lines of a hub are news: they are written whatever the hubs wrote
// before, outside the bound on repeats (HubLineLimiter). For each hub (by
// its address), once an hour:
// - the first line from each place of a connection's life (connected, the
//   certificates, logged in, closed) and of each kind of connection error
//   (a certificate refused, a login refused, could not connect);
// - the first "kicked off" of each device and group.
// A hub the user asks for (a hub added) starts its hour again, so the
// lines of the connection the user asked for are written too; at a start
// every hub is new.
//
// News is bounded by the number of hubs: every hub of the user's known-hub
// list, and of the others (those multicast DNS finds, which anyone on the
// network can make up) the first kFoundHubsAnHour of an hour; and a hub's
// news an hour by kLinesPerHub.
//
// Not thread-safe: HubLineLimiter calls it under its lock.

#include <wx/string.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "core/HubLineKind.h"

class HubLineNews {
public:
    using Clock = std::chrono::steady_clock;

    // Hubs not in the known-hub list whose lines are news in an hour.
    static constexpr std::size_t kFoundHubsAnHour = 100;
    // A hub's news lines in an hour: some twice what its first connection,
    // a refused certificate, a refused login and a failed connect write.
    static constexpr std::size_t kLinesPerHub = 16;
    // Known hubs remembered; those of a longer list count as found ones.
    static constexpr std::size_t kKnownHubs = 4096;

    static constexpr bool isNewsKind(HubLineKind kind) {
        return kind == HubLineKind::Connection || kind == HubLineKind::ConnectionError ||
               kind == HubLineKind::KickedOff;
    }

    explicit HubLineNews(Clock::duration hour);

    // Whether the line `line` (its kind, its place in the code and what it
    // is about, as one key) of the hub known by `hub` is news at `now`; a
    // line that is, is noted as written.
    bool isNews(HubLineKind kind, const wxString& hub, std::uint64_t line, Clock::time_point now);

    // The hub at this address is in the user's known-hub list.
    void knownHub(const wxString& hub);
    // The user asked for this hub: its hour starts again.
    void askedFor(const wxString& hub, Clock::time_point now);

private:
    struct Hub {
        bool known = false;
        bool open = false;  // an hour runs
        Clock::time_point since;
        std::vector<std::uint64_t> written;  // the news lines of the hour
    };

    // The hour of a found hub begins when the cap allows it; null when not.
    Hub* beginFound(const wxString& hub, Clock::time_point now);
    // Forgets the found hubs whose hour is over.
    void dropEndedFound(Clock::time_point now);

    const Clock::duration hour_;
    std::map<wxString, Hub> hubs_;
    std::size_t known_ = 0;
    // The found hubs whose hour began in the last hour, earliest first.
    std::deque<std::pair<Clock::time_point, wxString>> found_;
};
