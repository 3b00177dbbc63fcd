#include "core/HubLineLimiter.h"

#include <wx/log.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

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
        case HubLineKind::ConnectionError:
            return "connection errors";
        case HubLineKind::Count:
            break;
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

// Where a hub's lines are kept apart: its address, or "#" and its
// connection ("#" never begins an address text).
wxString keyOf(const HubLineSource& source) {
    return source.address.empty() ? wxString::Format("#%u", unsigned(source.connectionId))
                                  : ownedText(source.address);
}

// "hub VX02-Hub (10.0.0.5:18574)" as a count line names it.
wxString hubWords(const HubLineSource& source) {
    if (!source.hub.empty())
        return "hub " + ownedText(source.hub);
    if (!source.address.empty())
        return "hub " + ownedText(source.address);
    return wxString::Format("the hub on connection %u", unsigned(source.connectionId));
}

}  // namespace

HubLineLimiter::HubLineLimiter(std::chrono::milliseconds period,
                               std::function<Clock::time_point()> now)
    : period_(period), now_(std::move(now)) {}

bool HubLineLimiter::admit(HubLineKind kind, const HubLineSource& source, std::size_t bytes) {
    if (source.connectionId == 0 && source.address.empty())
        return true;
    const auto index = static_cast<std::size_t>(kind);
    if (index >= kKinds)
        return true;
    const Limits limits = limitsOf(kind);
    std::vector<wxString> counts;
    bool admitted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point now = now_();
        if (now >= nextEnd_)
            counts = takeEnded(now, false);
        KindState& state = kinds_[index];
        if (!state.open) {
            state.open = true;
            state.start = now;
            nextEnd_ = std::min(nextEnd_, now + period_);
        }
        fill(state, limits, now);
        HubCount* hub = nullptr;
        const wxString key = keyOf(source);
        const auto found = state.hubs.find(key);
        if (found != state.hubs.end()) {
            hub = &found->second;
        } else if (state.hubs.size() < kMostHubsPerKind) {
            hub = &state.hubs[key];
            hub->hub = hubWords(source);
        }
        admitted =
            (!hub || hub->written < limits.linesPerHub) && state.lines >= 1 && state.bytes > 0;
        if (admitted) {
            if (hub)
                ++hub->written;
            state.lines -= 1;
            state.bytes -= static_cast<double>(bytes + kLineStampBytes);
        } else if (hub) {
            ++hub->held;
        } else {
            ++state.othersHeld;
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

void HubLineLimiter::fill(KindState& state, const Limits& limits, Clock::time_point now) const {
    if (!state.stocked) {
        state.stocked = true;
        state.lines = static_cast<double>(limits.storeLines);
        state.bytes = static_cast<double>(limits.storeBytes);
        state.filled = now;
        return;
    }
    if (now <= state.filled)
        return;
    const double periods =
        std::chrono::duration<double>(now - state.filled) / std::chrono::duration<double>(period_);
    state.filled = now;
    state.lines = std::min(static_cast<double>(limits.storeLines),
                           state.lines + periods * static_cast<double>(limits.linesPerPeriod));
    state.bytes = std::min(static_cast<double>(limits.storeBytes),
                           state.bytes + periods * static_cast<double>(limits.bytesPerPeriod));
}

std::vector<wxString> HubLineLimiter::takeEnded(Clock::time_point now, bool all) {
    std::vector<wxString> counts;
    nextEnd_ = Clock::time_point::max();
    for (std::size_t index = 0; index < kKinds; ++index) {
        KindState& state = kinds_[index];
        if (!state.open)
            continue;
        const Clock::time_point end = state.start + period_;
        if (!all && now < end) {
            nextEnd_ = std::min(nextEnd_, end);
            continue;
        }
        const wxString line = countLine(static_cast<HubLineKind>(index), state);
        if (!line.empty()) {
            // The count is written whatever the store holds, but it is paid
            // from it: what hubs make the log hold stays within the store.
            fill(state, limitsOf(static_cast<HubLineKind>(index)), now);
            state.lines -= 1;
            state.bytes -= static_cast<double>(line.utf8_str().length() + kLineStampBytes);
            counts.push_back(line);
        }
        state.open = false;
        state.hubs.clear();
        state.othersHeld = 0;
    }
    return counts;
}

wxString HubLineLimiter::countLine(HubLineKind kind, const KindState& state) const {
    std::vector<const HubCount*> held;
    std::uint64_t total = state.othersHeld;
    for (const auto& [key, hub] : state.hubs) {
        if (hub.held > 0) {
            held.push_back(&hub);
            total += hub.held;
        }
    }
    if (total == 0)
        return wxString();
    wxString from;
    if (held.size() == 1 && state.othersHeld == 0) {
        from = held.front()->hub;
    } else {
        from = state.othersHeld > 0 ? "more than " + groupThousands(kMostHubsPerKind) + " hubs"
                                    : groupThousands(held.size()) + " hubs";
    }
    wxString line =
        wxString::FromUTF8(kCutMarkUtf8) +
        wxString::Format(" %s more %s like this from %s in the last %s", groupThousands(total),
                         kindWords(kind), from, periodWords(period_));
    if (held.size() > 1 || (!held.empty() && state.othersHeld > 0)) {
        // The hubs held most, so the count says where the flood came from.
        const std::size_t named = std::min(held.size(), kHubsNamedInCount);
        std::partial_sort(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(named),
                          held.end(),
                          [](const HubCount* a, const HubCount* b) { return a->held > b->held; });
        line += ", most from ";
        for (std::size_t i = 0; i < named; ++i) {
            if (i > 0)
                line += i + 1 == named ? " and " : ", ";
            line += held[i]->hub + " (" + groupThousands(held[i]->held) + ")";
        }
    }
    return line;
}

void HubLineLimiter::writeLines(const std::vector<wxString>& lines) {
    for (const wxString& line : lines)
        wxLogWarning("%s", line);
}
