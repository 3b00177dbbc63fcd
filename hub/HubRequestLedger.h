#pragma once
// What this client has asked of one hub and not yet heard back about: device
// binds, group binds and device passwords. An acknowledgement is acted on only
// when it answers one of these; anything else a hub sends under those types
// is dropped, so a hub cannot attach a device of its choosing to the local
// kernel or start a use nobody asked for.
//
// Requests are noted on the main thread before they are queued for the hub,
// answers taken on the connection's receive thread; one lock guards both.

#include <cstdint>
#include <map>
#include <mutex>

class HubRequestLedger {
public:
    void noteDeviceBind(uint32_t address);
    void noteGroupBind(uint8_t group);
    void notePasswordSent(uint32_t address);

    // True, and one request fewer outstanding, when such a request was sent.
    bool takeDeviceBind(uint32_t address);
    bool takeGroupBind(uint8_t group);
    bool takePasswordSent(uint32_t address);

private:
    using Counts = std::map<uint32_t, unsigned>;
    void note(Counts& counts, uint32_t key);
    bool take(Counts& counts, uint32_t key);

    std::mutex mutex_;
    Counts deviceBinds_;
    Counts groupBinds_;
    Counts passwords_;
};
