#pragma once
// The hidden hubs ("/Settings/HiddenHubs"): hubs that are never connected,
// whether a finder reports them by the listed name or by an address the
// listed name resolves to. Answers the connect path's two questions and
// applies the hide and unhide requests of the bus (EVT_HIDE_HUB,
// EVT_UNHIDE_HUB).
//
// The address test works on a cache of every listed host's addresses. The
// cache is rebuilt after the list changes here and, on a refresh command, once
// it is an hour old. A rebuild resolves the names without holding the lock
// the connect threads take: they go on answering from the previous cache
// meanwhile, so one slow name holds up only the thread that rebuilds. Only
// before the first rebuild has finished is there nothing to answer from, and
// then they wait for it.

#include <wx/event.h>
#include <wx/string.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/Bus.h"
#include "hub/HiddenHubCheck.h"

class Application;

class HiddenHubService : public wxEvtHandler, public HiddenHubCheck {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Binds its handlers on the application object; the clock is the
    // monotonic one unless a test turns its own.
    explicit HiddenHubService(Application* application,
                              Clock clock = &std::chrono::steady_clock::now);
    ~HiddenHubService() override;

    // By the host text a finder reported, ignoring case. Any thread.
    bool isHiddenByName(const wxString& host, uint32_t port);
    // By a resolved IPv4 or IPv6 address text. Any thread.
    bool isHiddenByAddress(const wxString& ip, uint32_t port);
    // isHiddenByName when byName, else isHiddenByAddress.
    bool isHubHidden(const wxString& host, uint32_t port, bool byName) override;

    // One address of a listed host: its IP text and port.
    struct HiddenAddress {
        wxString text;
        uint32_t port;
    };

protected:
    // The addresses the host resolves to; false when it does not resolve.
    // Tests replace it to control time and results.
    virtual bool lookupHost(const wxString& host, uint32_t port, std::vector<HiddenAddress>* out);

private:
    void bindEvents();
    void unbindEvents();
    void onLookupStateControl(wxThreadEvent& event);
    void onHideHub(wxThreadEvent& event);
    void onUnhideHub(wxThreadEvent& event);
    // Every address of every listed entry; runs without the lock.
    std::vector<HiddenAddress> resolve();
    void removeHiddenHub(const wxString& host, long port);
    void markStale();
    void markStaleIfOld();

    Application* const application;
    const Clock clock;

    // Guards the fields below.
    std::mutex mutex;
    std::condition_variable firstResolveDone;
    std::vector<HiddenAddress> resolvedHubs;
    bool stale = true;
    bool resolving = false;
    bool everResolved = false;
    std::chrono::steady_clock::time_point stamp;

    BusBindings bindings;
};
