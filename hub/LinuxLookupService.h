#pragma once
// The multicast-DNS hub finder ("Bonjour SSL"): while it is on, it browses
// the local link for the hubs' DNS-SD service type in "local." in browse
// periods, each on a lookup thread of its own with a fresh multicast-DNS
// stack, and reports every hub that resolves to an IPv4 address as
// "a.b.c.d:port" with a TLS transport. A period ends after
// "/General/BonjourLookupTimeout" idle seconds; each refresh starts the next.
//
// One lookup thread at most: a period is always joined before the next one
// starts, and before the finder is destroyed.

#include <cstdint>
#include <future>
#include <string>

#include "core/JoinableThread.h"
#include "hub/LookupService.h"
#include "hub/mdns/MdnsBrowser.h"
#include "hub/mdns/MdnsStopSignal.h"

class LinuxLookupService : public LookupService {
public:
    // Starts at once when "/General/AutoFind" is on.
    LinuxLookupService(Application* app, const wxString& name, const wxString& description,
                       const wxString& serviceTypeText);
    // Stops the lookup thread and joins it.
    ~LinuxLookupService() override;

    void start() override;
    void stop() override;
    void refresh() override;

    // Idle seconds that end a browse period.
    unsigned getLookupTimeout() const { return lookupTimeout; }

private:
    void startLookupThread();
    void stopLookupThread();
    void lookupThreadRoutine();
    void reportService(const MdnsBrowser::Service& service);

    const std::string serviceType;
    const std::string domain;
    const uint8_t lookupTimeout;

    MdnsStopSignal stopRequested;
    JoinableThread lookupThread;
    // Ready once the running period's thread has finished its work.
    std::future<void> lookupEnded;
};
