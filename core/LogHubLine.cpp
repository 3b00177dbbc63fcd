/*
 * Filters log lines a hub can cause. logHubLine drops a line whose level is disabled. It cuts an
 * overlong text to the limiter's byte bound, then asks the process-wide limiter, if one is set, to
 * admit the line. The limiter gets a key built from the line's kind, its place in the code and its
 * item. The limiter pointer is one atomic shared by every caller. noteKnownHub and noteHubAskedFor
 * forward to it and do nothing while none is set.
 */
#include "core/LogHubLine.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <string_view>

#include "core/TextCut.h"

namespace {

std::atomic<HubLineLimiter*> processLimiter{nullptr};

// One key for the same line again: its kind, its place in the code and what
// it is about; every end of a link is one line.
std::uint64_t lineKey(HubLineKind kind, const char* file, int line, std::uint64_t item) {
    // Every link-end line shares the one key kLinkEnd itself, whatever file and line it comes
    // from.
    if (item == HubLineSource::kLinkEnd)
        return item;
    std::uint64_t key = std::hash<std::string_view>{}(file ? file : "");
    // Each part is mixed in by multiplying by 1000003 and adding, so the same file, line, kind and
    // item always give the same key.
    key = key * 1000003u + static_cast<std::uint64_t>(line);
    key = key * 1000003u + static_cast<std::uint64_t>(kind);
    return key * 1000003u + item;
}

}  // namespace

void setHubLineLimiter(HubLineLimiter* limiter) {
    processLimiter = limiter;
}

HubLineLimiter* hubLineLimiter() {
    return processLimiter;
}

void logHubLine(HubLineKind kind, const HubLineSource& source, wxLogLevel level,
                const wxString& text, const char* file, int line, const char* function) {
    // A line at a disabled level returns before any cut or limiter call, so the limiter neither
    // counts nor holds it.
    if (!wxLog::IsLevelEnabled(level, wxLOG_COMPONENT))
        return;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::size_t bytes = utf8.length();
    wxString shown = text;
    if (bytes > HubLineLimiter::kLongestLineBytes) {
        // kept leaves room for the cut mark, so the shown text stays within kLongestLineBytes; the
        // limiter is then charged the full limit.
        const std::size_t kept = HubLineLimiter::kLongestLineBytes - std::strlen(kCutMarkUtf8);
        shown = wxString::FromUTF8(cutUtf8(std::string_view(utf8.data(), bytes), kept));
        bytes = HubLineLimiter::kLongestLineBytes;
    }
    // The atomic is read once into a local, so the null check and the admit call use the same
    // pointer.
    HubLineLimiter* limiter = processLimiter;
    if (limiter && !limiter->admit(kind, source, bytes, lineKey(kind, file, line, source.item)))
        return;
    // The text goes through "%s", so a percent sign a hub put in it is not read as a format
    // directive.
    wxLogger(level, file, line, function, wxLOG_COMPONENT).Log("%s", shown);
}

void noteKnownHub(const wxString& address) {
    if (HubLineLimiter* limiter = processLimiter)
        limiter->knownHub(address);
}

void noteHubAskedFor(const wxString& address) {
    if (HubLineLimiter* limiter = processLimiter)
        limiter->askedFor(address);
}
