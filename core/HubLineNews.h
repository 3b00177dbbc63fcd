#pragma once
// Which lines of a hub are news: they are written whatever the hubs wrote
// before, outside the bound on repeats (HubLineLimiter). For each hub (by
// its address), once an hour:
// - the first line from each place of a connection's life (connected, the
//   certificates, logged in, closed) and of each kind of connection error
//   (a certificate refused, a login refused, could not connect);
// - the first "kicked off" of each device and group this client asked the
//   hub to use (the caller logs only those as KickedOff).
// A hub the user asks for (a hub added) starts its hour again, so the
// lines of the connection the user asked for are written too; at a start
// every hub is new.
//
// News is bounded by the number of hubs and, for hubs anyone can make up,
// in bytes:
// - every hub of the user's known-hub list (up to kKnownHubs) is news, at
//   most kLinesPerHub lines an hour besides its "kicked off" lines, which
//   are bounded by the devices and groups this client used;
// - hubs multicast DNS finds, which anyone on the network can make up:
//   the first kFoundHubsAnHour of an hour, and their news is written only
//   when a store of its own pays for it (`found`, its figures in
//   HubLineLimiter.h, next to the repeats' that they add up with). A found
//   hub takes from it while it has taken less than kFoundHubBytes in its
//   hour, enough for its first connection and a few errors, so that a few
//   hubs cannot take the room of the others; its "kicked off" lines are
//   paid without that limit. A found hub's line the store cannot pay is no
//   news yet: it is counted, and may be written later in the hour.
// - Lines of no hub (the client certificate's) are news of their own: they
//   never take a found hub's place.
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
#include "core/LineStore.h"

class HubLineNews {
public:
    using Clock = std::chrono::steady_clock;

    // Hubs not in the known-hub list whose lines are news in an hour.
    static constexpr std::size_t kFoundHubsAnHour = 100;
    // A hub's news lines in an hour, besides "kicked off": some twice what
    // its first connection, a refused certificate, a refused login and a
    // failed connect write.
    static constexpr std::size_t kLinesPerHub = 16;
    // The devices and groups of one hub whose "kicked off" is remembered in
    // an hour; beyond them it is a repeat.
    static constexpr std::size_t kItemsPerHub = 4096;
    // What a found hub's news may take of the found hubs' store in an
    // hour, besides "kicked off": a first connection writes some 350 bytes.
    static constexpr std::size_t kFoundHubBytes = 1024;
    // Known hubs remembered; those of a longer list count as found ones.
    static constexpr std::size_t kKnownHubs = 4096;

    static constexpr bool isNewsKind(HubLineKind kind) {
        return kind == HubLineKind::Connection || kind == HubLineKind::ConnectionError ||
               kind == HubLineKind::KickedOff;
    }

    // `hour`: how long a hub's news is remembered; `found`: the found hubs'
    // store.
    HubLineNews(Clock::duration hour, LineStore found);

    // Whether the line `line` (its kind, its place in the code and what it
    // is about, as one key) of the hub known by `hub` is news at `now`; a
    // line that is, is noted as written. `bytes`: what it takes of the log;
    // `noHub`: the line is of no hub (its source names a part of the
    // client).
    bool isNews(HubLineKind kind, const wxString& hub, bool noHub, std::uint64_t line,
                std::size_t bytes, Clock::time_point now);

    // The hub at this address is in the user's known-hub list.
    void knownHub(const wxString& hub);
    // The user asked for this hub: its hour starts again.
    void askedFor(const wxString& hub, Clock::time_point now);

    // What the found hubs' store can pay now (for tests).
    double foundRoom() const { return found_.room(); }

private:
    struct Hub {
        bool known = false;
        bool open = false;  // an hour runs
        Clock::time_point since;
        std::vector<std::uint64_t> written;  // the news lines of the hour
        std::size_t lines = 0;               // of them, those of no "kicked off"
        std::size_t foundBytes = 0;          // what a found hub took of the store
    };

    // Whether a found hub's line is paid from the found hubs' store; paid
    // when it is.
    bool payFound(Hub& hub, HubLineKind kind, std::size_t bytes);
    // The hour of a found hub begins when the cap allows it; null when not.
    Hub* beginFound(const wxString& hub, Clock::time_point now);
    // Forgets the found hubs whose hour is over.
    void dropEndedFound(Clock::time_point now);

    const Clock::duration hour_;
    LineStore found_;
    std::map<wxString, Hub> hubs_;
    std::size_t known_ = 0;
    // The found hubs whose hour began in the last hour, earliest first.
    std::deque<std::pair<Clock::time_point, wxString>> foundHubs_;
};
