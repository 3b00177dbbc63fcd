#include "core/HubLineLimiter.h"

#include <wx/log.h>

#include <algorithm>
#include <string>

#include "core/TextCut.h"
#include "core/records/OwnedText.h"

namespace {

const char* kindWords(HubLineKind kind) {
    switch (kind) {
        case HubLineKind::Message:
            return "messages";
        case HubLineKind::Notice:
            return "notices";
        case HubLineKind::Record:
            return "records";
        case HubLineKind::AdminAnswer:
            return "administration answers";
        case HubLineKind::AdminPackage:
            return "administration packages";
        case HubLineKind::AdminScript:
            return "administration script lines";
        case HubLineKind::Connection:
            return "connection lines";
    }
    return "lines";
}

// "1,234": the same in every locale, as the log is read wherever it ends up.
wxString groupThousands(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return wxString(grouped);
}

// "minute", "5 seconds": the period as the count line names it.
wxString periodWords(std::chrono::milliseconds period) {
    using std::chrono::milliseconds;
    using std::chrono::minutes;
    using std::chrono::seconds;
    if (period == minutes(1))
        return "minute";
    if (period % minutes(1) == milliseconds(0))
        return wxString::Format("%lld minutes", static_cast<long long>(period / minutes(1)));
    if (period == seconds(1))
        return "second";
    if (period % seconds(1) == milliseconds(0))
        return wxString::Format("%lld seconds", static_cast<long long>(period / seconds(1)));
    return wxString::Format("%lld ms", static_cast<long long>(period.count()));
}

}  // namespace

HubLineLimiter::HubLineLimiter(std::chrono::milliseconds period,
                               std::function<Clock::time_point()> now)
    : period_(period), now_(std::move(now)) {}

HubLineLimiter::HubKey HubLineLimiter::keyOf(HubLineKind kind, const HubLineSource& source) {
    // "#" never begins an address text.
    return HubKey(kind, source.address.empty()
                            ? wxString::Format("#%u", unsigned(source.connectionId))
                            : ownedText(source.address));
}

bool HubLineLimiter::admit(HubLineKind kind, const HubLineSource& source, std::size_t bytes) {
    if (source.connectionId == 0 && source.address.empty())
        return true;
    std::vector<wxString> counts;
    bool admitted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point now = now_();
        if (now >= nextEnd_)
            counts = takeEnded(now, false);
        const auto [entry, added] = hubs_.try_emplace(keyOf(kind, source));
        HubPeriod& hub = entry->second;
        if (added) {
            hub.start = now;
            if (!source.hub.empty()) {
                hub.hub = "hub " + ownedText(source.hub);
            } else if (!source.address.empty()) {
                hub.hub = "hub " + ownedText(source.address);
            } else {
                hub.hub =
                    wxString::Format("the hub on connection %u", unsigned(source.connectionId));
            }
            nextEnd_ = std::min(nextEnd_, now + period_);
        }
        KindPeriod& all = kinds_[kind];
        if (!all.open || now - all.start >= period_)
            all = KindPeriod{now, true, 0, 0};
        admitted =
            hub.written < kLinesPerHub && all.lines < kLinesAllHubs && all.bytes < kBytesAllHubs;
        if (admitted) {
            ++hub.written;
            ++all.lines;
            all.bytes += bytes;
        } else {
            ++hub.held;
        }
    }
    writeLines(counts);
    return admitted;
}

void HubLineLimiter::writeCounts(bool all) {
    std::vector<wxString> counts;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        counts = takeEnded(now_(), all);
    }
    writeLines(counts);
}

std::vector<wxString> HubLineLimiter::takeEnded(Clock::time_point now, bool all) {
    std::vector<wxString> counts;
    nextEnd_ = Clock::time_point::max();
    for (auto it = hubs_.begin(); it != hubs_.end();) {
        const Clock::time_point end = it->second.start + period_;
        if (!all && now < end) {
            nextEnd_ = std::min(nextEnd_, end);
            ++it;
            continue;
        }
        if (it->second.held > 0)
            counts.push_back(countLine(it->first.first, it->second));
        it = hubs_.erase(it);
    }
    return counts;
}

wxString HubLineLimiter::countLine(HubLineKind kind, const HubPeriod& period) const {
    return wxString::FromUTF8(kCutMarkUtf8) +
           wxString::Format(" %s more %s like this from %s in the last %s",
                            groupThousands(period.held), kindWords(kind), period.hub,
                            periodWords(period_));
}

void HubLineLimiter::writeLines(const std::vector<wxString>& lines) {
    for (const wxString& line : lines)
        wxLogWarning("%s", line);
}
