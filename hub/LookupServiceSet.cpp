/*
 * Owns the finders and tears them down in creation order; makeStandard builds the multicast-DNS
 * finder and then the manual finder.
 */
#include "hub/LookupServiceSet.h"

#include "hub/LinuxLookupService.h"
#include "hub/LookupService.h"
#include "hub/ManualLookupService.h"

LookupServiceSet::LookupServiceSet(std::vector<std::unique_ptr<LookupService>> services)
    : services(std::move(services)) {}

LookupServiceSet::~LookupServiceSet() {
    for (std::unique_ptr<LookupService>& service : services) {
        // Each finder is stopped before it is deleted, so the multicast-DNS finder's thread is
        // asked to end before its destructor joins it.
        service->stop();
        service.reset();
    }
}

void LookupServiceSet::unbindEvents() {
    for (const std::unique_ptr<LookupService>& service : services)
        service->unbindEvents();
}

std::unique_ptr<HubFinders> LookupServiceSet::makeStandard(Application* application) {
    std::vector<std::unique_ptr<LookupService>> services;
    services.push_back(std::make_unique<LinuxLookupService>(application, "Bonjour SSL",
                                                            "Bonjour SSL", "_varnexa._tcp"));
    services.push_back(std::make_unique<ManualLookupService>(application));
    return std::make_unique<LookupServiceSet>(std::move(services));
}
