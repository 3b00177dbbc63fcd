/*
 * Keeps the hidden-hub list in the settings and answers whether a hub is on it. Name checks read
 * the list directly. Address checks use a cache of resolved addresses, which is rebuilt lazily on
 * a connect thread once it is marked stale. Bus handlers on the main thread edit the list and mark
 * the cache stale. A refresh command marks it stale only when it is an hour old.
 */
#include "hub/HiddenHubService.h"

#include <netinet/in.h>

#include "core/Application.h"
#include "core/ConfigKeys.h"
#include "core/ParseHostPort.h"
#include "core/payloads/HostPortPayload.h"
#include "core/records/LookupStateControlEvent.h"
#include "hub/HubList.h"
#include "hub/TCPTransport.h"

namespace {

// Age after which markStaleIfOld lets a refresh command trigger a rebuild.
constexpr auto CACHE_LIFETIME = std::chrono::hours(1);

// Other families give port 0. isHiddenByAddress skips such entries, so they never match.
uint32_t portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return 0;
}

}  // namespace

// stale starts true, so the first address query builds the cache, and the hour is counted from
// construction.
HiddenHubService::HiddenHubService(Application* application, Clock clock)
    : application(application), clock(std::move(clock)), stamp(this->clock()) {
    bindEvents();
}

HiddenHubService::~HiddenHubService() {
    unbindEvents();
}

void HiddenHubService::bindEvents() {
    bindings.bind(EVT_LOOKUP_STATE_CONTROL, &HiddenHubService::onLookupStateControl, this);
    bindings.bind(EVT_HIDE_HUB, &HiddenHubService::onHideHub, this);
    bindings.bind(EVT_UNHIDE_HUB, &HiddenHubService::onUnhideHub, this);
}

void HiddenHubService::unbindEvents() {
    bindings.unbindAll();
}

bool HiddenHubService::isHiddenByName(const wxString& host, uint32_t port) {
    return HubList::contains(readSetting(application, config::kHiddenHubs),
                             HubList::makeEntry(host, port));
}

bool HiddenHubService::isHiddenByAddress(const wxString& ip, uint32_t port) {
    std::unique_lock<std::mutex> lock(mutex);
    // stale is cleared before resolving. A markStale that arrives during the rebuild sets it
    // again, so the next query rebuilds with the newer list. Concurrent callers skip this branch
    // and answer from the old cache.
    if (stale && !resolving) {
        stale = false;
        resolving = true;
        lock.unlock();
        std::vector<HiddenAddress> fresh = resolve();
        lock.lock();
        resolvedHubs.swap(fresh);
        resolving = false;
        everResolved = true;
        firstResolveDone.notify_all();
    } else if (!everResolved) {
        // Only callers arriving before any rebuild has finished block, because there is no cache
        // to answer from yet.
        firstResolveDone.wait(lock, [this] { return everResolved; });
    }

    for (const HiddenAddress& address : resolvedHubs) {
        // Case is ignored so that IPv6 hex digits match in either case.
        if (!address.text.empty() && address.port != 0 && address.text.CmpNoCase(ip) == 0 &&
            address.port == port) {
            return true;
        }
    }
    return false;
}

bool HiddenHubService::isHubHidden(const wxString& host, uint32_t port, bool byName) {
    return byName ? isHiddenByName(host, port) : isHiddenByAddress(host, port);
}

std::vector<HiddenHubService::HiddenAddress> HiddenHubService::resolve() {
    std::vector<HiddenAddress> addresses;
    for (const wxString& piece : HubList::entries(readSetting(application, config::kHiddenHubs))) {
        wxString host;
        uint32_t port = 0;
        // Malformed entries are skipped. Hosts that fail to resolve simply add nothing.
        if (!splitHostPortEntry(piece, &host, &port))
            continue;
        lookupHost(host, port, &addresses);
    }
    return addresses;
}

bool HiddenHubService::lookupHost(const wxString& host, uint32_t port,
                                  std::vector<HiddenAddress>* out) {
    std::vector<ResolvedAddress> addresses;
    bool isMac = false;
    if (resolveHubAddresses(host, wxString::Format("%u", port), &addresses, &isMac) != 0) {
        return false;
    }
    for (const ResolvedAddress& address : addresses) {
        out->push_back({Transport::addressToText(address.address), portOf(address.address)});
    }
    return true;
}

void HiddenHubService::markStale() {
    std::lock_guard<std::mutex> lock(mutex);
    stale = true;
}

void HiddenHubService::markStaleIfOld() {
    std::lock_guard<std::mutex> lock(mutex);
    const auto now = clock();
    // With a stamp 70 minutes old, the cache is marked stale and the stamp reset. When it is
    // already stale but recent, only the stamp moves, so the hour restarts from this refresh.
    if (now - stamp >= CACHE_LIFETIME) {
        stale = true;
        stamp = now;
    } else if (stale) {
        stamp = now;
    }
}

void HiddenHubService::onLookupStateControl(wxThreadEvent& event) {
    // Skip lets other handlers bound to the same event still receive it.
    event.Skip();
    LookupStateControlEvent command;
    if (readPayload(event, &command) && command.command == LOOKUP_REFRESH)
        markStaleIfOld();
}

void HiddenHubService::onHideHub(wxThreadEvent& event) {
    event.Skip();
    HostPortPayload hub;
    if (!readPayload(event, &hub))
        return;
    if (hub.host.empty() || !HubList::isStorable(hub.host, hub.port))
        return;
    // The stored list is lowercased before it is rewritten, and the new entry is appended after a
    // comma.
    const wxString list = readSetting(application, config::kHiddenHubs).Lower();
    const wxString entry = HubList::makeEntry(hub.host, static_cast<uint32_t>(hub.port));
    // An already listed hub leaves the setting and the cache untouched.
    if (HubList::contains(list, entry))
        return;
    application->configWriteString(config::kHiddenHubs.key,
                                   list.empty() ? entry : list + "," + entry);
    markStale();
}

void HiddenHubService::onUnhideHub(wxThreadEvent& event) {
    event.Skip();
    HostPortPayload hub;
    if (!readPayload(event, &hub))
        return;
    removeHiddenHub(hub.host, hub.port);
}

void HiddenHubService::removeHiddenHub(const wxString& host, long port) {
    // Ports outside 1 to 65535 cannot be in the list, so they are ignored.
    if (host.empty() || port < 1 || port > 65535)
        return;
    wxString list = readSetting(application, config::kHiddenHubs).Lower();
    // The setting is written and the cache marked stale only when an entry was actually removed.
    if (!HubList::remove(&list, HubList::makeEntry(host, static_cast<uint32_t>(port))))
        return;
    application->configWriteString(config::kHiddenHubs.key, list);
    markStale();
}
