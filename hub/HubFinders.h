#pragma once
// The hub finders as the connection manager holds them: made when the
// manager is made, kept while it runs, unbound and deleted at the end of its
// shut-down. The finders themselves (multicast DNS, known hubs) and the
// hidden-hub list are made through the factory below, so the manager runs
// with whatever the process or a test plugs in.

#include <functional>
#include <memory>

class Application;
class HiddenHubCheck;

class HubFinders {
public:
    // Deletes the finders in creation order.
    virtual ~HubFinders() = default;
    // Unbinds every finder from the bus, in creation order. Main thread.
    virtual void unbindEvents() = 0;

    struct Factory {
        // The finders, bound on the bus. Empty: no finder; hubs come only as
        // EVT_HUB_FOUND posted by others.
        std::function<std::unique_ptr<HubFinders>(Application*)> makeLookupServices;
        // The hidden-hub list. Empty: no hub is hidden.
        std::function<std::unique_ptr<HiddenHubCheck>(Application*)> makeHiddenHubService;
    };
};
