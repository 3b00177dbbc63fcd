#pragma once
// The process's hub finders as the connection manager holds them: the
// multicast-DNS finder ("Bonjour SSL") and the known-hub finder ("Manual"),
// in that order.

#include <memory>
#include <vector>

#include "hub/HubFinders.h"

class LookupService;

class LookupServiceSet : public HubFinders {
public:
    explicit LookupServiceSet(std::vector<std::unique_ptr<LookupService>> services);
    // Stops and deletes the finders in creation order.
    ~LookupServiceSet() override;

    void unbindEvents() override;

    // The standard pair, bound on the bus (the multicast-DNS finder starts
    // at once when "/General/AutoFind" is on). Main thread.
    static std::unique_ptr<HubFinders> makeStandard(Application* application);

private:
    std::vector<std::unique_ptr<LookupService>> services;
};
