/*
 * Keeps, for each hub key, an hour of the news lines written and decides whether the next
 * Connection, ConnectionError or KickedOff line is new. Entries of known hubs stay in hubs_ from
 * hour to hour. A found hub gets an entry only while fewer than kFoundHubsAnHour found hours have
 * begun in the last hour, as tracked by the foundHubs_ queue, and its lines are paid from found_.
 * isNews drops ended found hours and fills that store before it judges a line.
 */
#include "core/HubLineNews.h"

#include <algorithm>

HubLineNews::HubLineNews(Clock::duration hour, LineStore found)
    : hour_(hour), found_(std::move(found)) {}

bool HubLineNews::isNews(HubLineKind kind, const wxString& hub, bool noHub, std::uint64_t line,
                         std::size_t bytes, Clock::time_point now) {
    if (!isNewsKind(kind))
        return false;
    dropEndedFound(now);
    found_.fill(now);
    auto found = hubs_.find(hub);
    // A part of the client gets a known entry, so the found-hub cap and store never apply to it.
    // It is not counted in known_, so it takes no place of the user's list.
    if (found == hubs_.end() && noHub) {
        // Not one of the known hubs remembered: only its own news is bounded.
        found = hubs_.emplace(hub, Hub()).first;
        found->second.known = true;
    }
    Hub* entry = found == hubs_.end() ? nullptr : &found->second;
    // When an hour is over the entry starts again, and a found hub's entry is erased so that the
    // hub must take a new place under the cap.
    if (entry && entry->open && now - entry->since >= hour_) {
        entry->open = false;
        entry->written.clear();
        entry->lines = 0;
        entry->foundBytes = 0;
        if (!entry->known) {
            hubs_.erase(found);
            entry = nullptr;
        }
    }
    if (!entry) {
        entry = beginFound(hub, now);
        if (!entry)
            return false;
    } else if (!entry->open) {
        entry->open = true;
        entry->since = now;
    }
    const bool kickedOff = kind == HubLineKind::KickedOff;
    // The same key twice in an hour is no news. Kicked-off lines are limited by written.size() -
    // lines, and the others by lines.
    if ((kickedOff ? entry->written.size() - entry->lines >= kItemsPerHub
                   : entry->lines >= kLinesPerHub) ||
        std::find(entry->written.begin(), entry->written.end(), line) != entry->written.end())
        return false;
    if (!entry->known && !payFound(*entry, kind, bytes))
        return false;
    entry->written.push_back(line);
    entry->lines += kickedOff ? 0 : 1;
    return true;
}

bool HubLineNews::payFound(Hub& hub, HubLineKind kind, std::size_t bytes) {
    const bool kickedOff = kind == HubLineKind::KickedOff;
    if (found_.room() < static_cast<double>(bytes) ||
        (!kickedOff && hub.foundBytes >= kFoundHubBytes))
        return false;
    found_.pay(static_cast<double>(bytes));
    if (!kickedOff)
        hub.foundBytes += bytes;
    return true;
}

void HubLineNews::knownHub(const wxString& hub) {
    const auto found = hubs_.find(hub);
    if (found != hubs_.end()) {
        if (!found->second.known && known_ < kKnownHubs) {
            found->second.known = true;
            ++known_;
        }
        return;
    }
    if (known_ >= kKnownHubs)
        return;
    hubs_[hub].known = true;
    ++known_;
}

void HubLineNews::askedFor(const wxString& hub, Clock::time_point now) {
    knownHub(hub);
    const auto found = hubs_.find(hub);
    // A hub beyond the known ones remembered keeps its found hour.
    if (found == hubs_.end() || !found->second.known)
        return;
    found->second.open = true;
    found->second.since = now;
    found->second.written.clear();
    found->second.lines = 0;
}

HubLineNews::Hub* HubLineNews::beginFound(const wxString& hub, Clock::time_point now) {
    if (foundHubs_.size() >= kFoundHubsAnHour)
        return nullptr;
    Hub& entry = hubs_[hub];
    entry.open = true;
    entry.since = now;
    foundHubs_.emplace_back(now, hub);
    return &entry;
}

void HubLineNews::dropEndedFound(Clock::time_point now) {
    while (!foundHubs_.empty() && now - foundHubs_.front().first >= hour_) {
        const auto entry = hubs_.find(foundHubs_.front().second);
        // Still the hour the queue holds, of a hub that is no known one.
        if (entry != hubs_.end() && !entry->second.known &&
            entry->second.since == foundHubs_.front().first)
            hubs_.erase(entry);
        foundHubs_.pop_front();
    }
}
