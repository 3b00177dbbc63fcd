#include "core/HubLineNews.h"

#include <algorithm>

HubLineNews::HubLineNews(Clock::duration hour) : hour_(hour) {}

bool HubLineNews::isNews(HubLineKind kind, const wxString& hub, std::uint64_t line,
                         Clock::time_point now) {
    if (!isNewsKind(kind))
        return false;
    dropEndedFound(now);
    const auto found = hubs_.find(hub);
    Hub* entry = found == hubs_.end() ? nullptr : &found->second;
    if (entry && entry->open && now - entry->since >= hour_) {
        entry->open = false;
        entry->written.clear();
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
    if (entry->written.size() >= kLinesPerHub ||
        std::find(entry->written.begin(), entry->written.end(), line) != entry->written.end())
        return false;
    entry->written.push_back(line);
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
}

HubLineNews::Hub* HubLineNews::beginFound(const wxString& hub, Clock::time_point now) {
    if (found_.size() >= kFoundHubsAnHour)
        return nullptr;
    Hub& entry = hubs_[hub];
    entry.open = true;
    entry.since = now;
    found_.emplace_back(now, hub);
    return &entry;
}

void HubLineNews::dropEndedFound(Clock::time_point now) {
    while (!found_.empty() && now - found_.front().first >= hour_) {
        const auto entry = hubs_.find(found_.front().second);
        // Still the hour the queue holds, of a hub that is no known one.
        if (entry != hubs_.end() && !entry->second.known &&
            entry->second.since == found_.front().first)
            hubs_.erase(entry);
        found_.pop_front();
    }
}
