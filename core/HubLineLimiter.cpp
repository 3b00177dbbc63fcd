/*
 * Decides, for each line a hub makes the client log, whether it is written now, and writes a count
 * of the lines it held back. admit first brings the period and the repeats' store up to the clock
 * (advance) and takes any count that is due. It then asks HubLineNews whether the line is news; if
 * not, it tries the line as a repeat against the shared store and each hub's limits. A refused
 * line goes into the held counts. writeCounts does the same period step and count without a line.
 * All of this state sits under one mutex, and count lines are logged only after it is released.
 */
#include "core/HubLineLimiter.h"

#include <wx/log.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/TextCut.h"
#include "core/records/OwnedText.h"

namespace {

// What a count line calls `count` lines of the kind.
wxString kindWords(HubLineKind kind, std::uint64_t count) {
    const char* one = "line";
    const char* many = "lines";
    switch (kind) {
        case HubLineKind::Message:
            one = "message", many = "messages";
            break;
        case HubLineKind::Notice:
            one = "notice", many = "notices";
            break;
        case HubLineKind::Record:
            one = "record", many = "records";
            break;
        case HubLineKind::AdminAnswer:
            one = "administration answer", many = "administration answers";
            break;
        case HubLineKind::AdminPackage:
            one = "administration package", many = "administration packages";
            break;
        case HubLineKind::AdminScript:
            one = "administration script line", many = "administration script lines";
            break;
        case HubLineKind::Connection:
            one = "connection line", many = "connection lines";
            break;
        case HubLineKind::ConnectionError:
            one = "connection error", many = "connection errors";
            break;
        case HubLineKind::KickedOff:
            one = "\"kicked off\" line", many = "\"kicked off\" lines";
            break;
        case HubLineKind::Use:
            one = "device use line", many = "device use lines";
            break;
        case HubLineKind::Discovery:
            one = "multicast-DNS line", many = "multicast-DNS lines";
            break;
        case HubLineKind::Prompt:
            one = "unanswered password prompt", many = "unanswered password prompts";
            break;
        case HubLineKind::Count:
            break;
    }
    // The count picks the form: 1 gives "message", while 0 or 2 give "messages"; Count keeps
    // "line" and "lines".
    return count == 1 ? one : many;
}

// "1,234": the same in every locale, as the log is read wherever it ends up.
wxString groupThousands(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: for 1234,
        // at i = 1 three digits remain, giving "1,234", while 123 gets none.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return wxString(grouped);
}

// "minute", "5 seconds": a time as the count line names it.
wxString periodWords(std::chrono::milliseconds period) {
    using std::chrono::milliseconds;
    using std::chrono::minutes;
    using std::chrono::seconds;
    // Whole minutes are tried before seconds: 60000 ms gives "minute", 300000 ms "5 minutes", 5000
    // ms "5 seconds" and 1500 ms "1500 ms".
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
    // Connection 7 with no address gives "#7"; with an address, every connection to that address
    // shares one key.
    return source.address.empty() ? wxString::Format("#%u", unsigned(source.connectionId))
                                  : ownedText(source.address);
}

// A source that is no hub but a part of the client ("the client
// certificate", "multicast DNS"): no connection, and a name with no port.
bool isNoHub(const HubLineSource& source) {
    // hubLineAddress appends ":port" whenever the port is nonzero, so no colon, no name and
    // connection 0 together mark a part of the client.
    return source.connectionId == 0 && source.hub.empty() && !source.address.Contains(":");
}

// "hub VX02-Hub (10.0.0.5:18574)" as a count line names it; a source that
// is no hub by its name alone.
wxString hubWords(const HubLineSource& source) {
    if (!source.hub.empty())
        return "hub " + cutText(source.hub, HubLineLimiter::kHubNameInCount);
    if (!source.address.empty() && isNoHub(source))
        return source.address;
    if (!source.address.empty())
        return "hub " + cutText(source.address, HubLineLimiter::kHubNameInCount);
    return wxString::Format("the hub on connection %u", unsigned(source.connectionId));
}

void writeLine(const wxString& line) {
    // An empty text means no count was taken, so nothing is logged.
    if (!line.empty())
        wxLogWarning("%s", line);
}

}  // namespace

// The news remembers a hub for kNewsPeriods periods (an hour at the default minute) and pays found
// hubs' news from a store with its own figures.
HubLineLimiter::HubLineLimiter(std::chrono::milliseconds period,
                               std::function<Clock::time_point()> now)
    : period_(period),
      now_(std::move(now)),
      news_(period * kNewsPeriods, LineStore(kFoundBurstBytes, kFoundRefillBytes, period)),
      store_(kBurstBytes, kRefillBytes, period) {}

bool HubLineLimiter::admit(HubLineKind kind, const HubLineSource& source, std::size_t bytes,
                           std::uint64_t line) {
    if (source.connectionId == 0 && source.address.empty())
        return true;
    // A kind out of range would index past heldKinds_, so it is let through uncounted.
    if (static_cast<std::size_t>(kind) >= kKinds)
        return true;
    wxString count;
    bool admitted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point now = now_();
        advance(now);
        // The due count is taken before this line is judged, so it is logged ahead of the line and
        // its cost is already taken from the store.
        count = takeCount(false);
        const wxString key = keyOf(source);
        // News is charged its stamp too. Only a line that is no news is tried as a repeat, so news
        // never takes from the repeats' store.
        admitted = news_.isNews(kind, key, isNoHub(source), line, bytes + kLineStampBytes, now) ||
                   admitRepeat(key, bytes);
        if (!admitted)
            hold(kind, source, key);
    }
    // Because this runs outside the lock, other threads' admit calls do not wait on the log write.
    writeLine(count);
    return admitted;
}

void HubLineLimiter::writeCounts(bool all) {
    wxString count;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        advance(now_());
        count = takeCount(all);
    }
    writeLine(count);
}

void HubLineLimiter::knownHub(const wxString& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    news_.knownHub(address);
}

void HubLineLimiter::askedFor(const wxString& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    news_.askedFor(address, now_());
}

void HubLineLimiter::advance(Clock::time_point now) {
    store_.fill(now);
    // The first call starts the first period at now; nothing can be held yet.
    if (!started_) {
        started_ = true;
        periodStart_ = now;
        return;
    }
    if (now - periodStart_ < period_)
        return;
    // Period starts stay on whole steps: with start 0, a 60 s period and now at 150 s, ended = 2
    // and the new start is 120 s.
    const auto ended = static_cast<std::size_t>((now - periodStart_) / period_);
    periodStart_ += period_ * ended;
    // Each hub's allowance of repeats starts again with the new period.
    written_.clear();
    if (heldTotal_ == 0)
        return;
    // The count covers the periods since the first line it holds.
    heldPeriods_ += countDue_ ? ended : ended - 1;
    countDue_ = true;
}

bool HubLineLimiter::admitRepeat(const wxString& key, std::size_t bytes) {
    // A count that waits for room goes first.
    if (countDue_)
        return false;
    const double cost = static_cast<double>(bytes + kLineStampBytes);
    const auto found = written_.find(key);
    const std::size_t lines = found == written_.end() ? 0 : found->second;
    if (lines >= kLinesPerHub || store_.room() < cost)
        return false;
    // The lower half of the store is kept for hubs that wrote nothing this
    // period, so no single hub holds back the others.
    if (lines > 0 && store_.room() - cost < store_.burst() / 2)
        return false;
    if (found != written_.end()) {
        ++found->second;
    } else if (written_.size() < kMostHubsCounted) {
        written_.emplace(key, 1);
    } else if (store_.room() - cost < store_.burst() / 2) {
        // A hub beyond those kept apart is taken as one that wrote before.
        return false;
    }
    store_.pay(cost);
    return true;
}

void HubLineLimiter::hold(HubLineKind kind, const HubLineSource& source, const wxString& key) {
    // The first held line starts the count's span at the current period.
    if (heldTotal_ == 0)
        heldPeriods_ = 1;
    ++heldTotal_;
    ++heldKinds_[static_cast<std::size_t>(kind)];
    const auto found = heldHubs_.find(key);
    if (found != heldHubs_.end()) {
        ++found->second.held;
    } else if (heldHubs_.size() < kMostHubsCounted) {
        HeldHub& hub = heldHubs_[key];
        hub.held = 1;
        hub.name = hubWords(source);
    } else {
        ++othersHeld_;
    }
}

wxString HubLineLimiter::takeCount(bool all) {
    // With nothing held there is no count, even at shut-down. Otherwise a period must have ended
    // since the first held line, unless all is set.
    if (heldTotal_ == 0 || !(countDue_ || all))
        return wxString();
    const wxString line = countLine();
    const double cost = static_cast<double>(line.utf8_str().length() + kLineStampBytes);
    // The store may go below zero by one period's refill at most. With room 100 and a refill of
    // 512, a line costing up to 612 is paid; a longer one waits, and countDue_ stays set, which
    // blocks repeats until the store has filled.
    if (!all && store_.room() - cost < -static_cast<double>(kRefillBytes))
        return wxString();
    store_.pay(cost);
    heldKinds_.fill(0);
    heldTotal_ = 0;
    heldHubs_.clear();
    othersHeld_ = 0;
    heldPeriods_ = 0;
    countDue_ = false;
    return line;
}

wxString HubLineLimiter::countLine() const {
    // What was held: one kind by its name, several with their counts.
    wxString each;
    // what keeps the last kind's words with the total's number, which is right when only one kind
    // was held.
    std::size_t kinds = 0;
    wxString what;
    for (std::size_t index = 0; index < kKinds; ++index) {
        if (heldKinds_[index] == 0)
            continue;
        const auto kind = static_cast<HubLineKind>(index);
        each += wxString(kinds++ == 0 ? "" : ", ") + groupThousands(heldKinds_[index]) + " " +
                kindWords(kind, heldKinds_[index]);
        what = kindWords(kind, heldTotal_);
    }
    // Several kinds give "lines (10 messages, 2 notices)".
    if (kinds > 1)
        what = "lines (" + each + ")";

    std::vector<const HeldHub*> held;
    held.reserve(heldHubs_.size());
    for (const auto& [key, hub] : heldHubs_)
        held.push_back(&hub);
    wxString from;
    // One hub with none beyond the cap gives that hub's name. Otherwise the line gives the number
    // of hubs kept apart, or "more than 4,096 hubs" when any were beyond.
    if (held.size() == 1 && othersHeld_ == 0) {
        from = held.front()->name;
    } else {
        from = othersHeld_ > 0 ? "more than " + groupThousands(kMostHubsCounted) + " hubs"
                               : groupThousands(held.size()) + " hubs";
    }
    wxString line =
        wxString::FromUTF8(kCutMarkUtf8) +
        wxString::Format(" %s more %s like this from %s in the last %s", groupThousands(heldTotal_),
                         what, from, periodWords(period_ * static_cast<long>(heldPeriods_)));
    if (held.size() > 1 || (!held.empty() && othersHeld_ > 0)) {
        // The hubs held most, so the count says where the flood came from.
        const std::size_t named = std::min(held.size(), kHubsNamedInCount);
        std::partial_sort(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(named),
                          held.end(),
                          [](const HeldHub* a, const HeldHub* b) { return a->held > b->held; });
        line += ", most from ";
        for (std::size_t i = 0; i < named; ++i) {
            // Two named hubs read "A (5) and B (3)", three read "A, B and C".
            if (i > 0)
                line += i + 1 == named ? " and " : ", ";
            line += held[i]->name + " (" + groupThousands(held[i]->held) + ")";
        }
    }
    const wxScopedCharBuffer utf8 = line.utf8_str();
    // A longer line is cut to kCountLineBytes less the cut mark's bytes.
    if (utf8.length() <= kCountLineBytes)
        return line;
    return wxString::FromUTF8(cutUtf8(std::string_view(utf8.data(), utf8.length()),
                                      kCountLineBytes - std::strlen(kCutMarkUtf8)));
}
