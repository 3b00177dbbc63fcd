/*
 * Counts consecutive bind failures for each device or group on each connection, and turns them
 * into retries with doubling delays. nextDelay keeps the count in failures_, keyed by kind,
 * connection and address or group. retryDevice schedules its own delayed use message, while
 * retryGroup hands its delay to AutoUseRules. A successful bind or the end of a connection erases
 * the counts, so a later failure starts again from the first delay.
 */
#include "core/BindRetries.h"

#include <wx/log.h>

#include <algorithm>

#include "core/AutoUseRules.h"
#include "core/Bus.h"
#include "core/ConfigKeys.h"
#include "core/DelayScheduler.h"
#include "core/HubModel.h"
#include "core/LogHubLine.h"
#include "core/QualifiedHubName.h"
#include "core/UseRequests.h"

BindRetries::BindRetries(Application& app, HubModel& model, AutoUseRules& autoUse,
                         DelayScheduler& delays)
    : app_(app), model_(model), autoUse_(autoUse), delays_(delays) {}

// operator[] adds a zero count on the first failure of a key. With a base of 2 s, calls one to
// five return 2, 4, 8, 16 and 32 seconds. The sixth call returns -1 and leaves the count at
// kMaxRetries.
int BindRetries::nextDelay(const Key& key) {
    int& failures = failures_[key];
    if (failures >= kMaxRetries)
        return -1;
    ++failures;
    int base = AutoUseRules::readDelaySeconds(app_, config::kRetryAutoUseDelaySec.key,
                                              config::kRetryAutoUseDelaySec.fallback);
    if (base == 0)
        base = 2;
    // The shift is done in long long and clamped to INT32_MAX, so a large configured base cannot
    // overflow the int result.
    const long long delay = static_cast<long long>(base) << (failures - 1);
    return static_cast<int>(std::min<long long>(delay, INT32_MAX));
}

// Reads under the model lock. The result is false when the connection, the device or the
// connection's description is missing, so a retry for a vanished device is dropped.
bool BindRetries::deviceCovered(uint32_t address, uint16_t connectionId) {
    HubModel::Lock held = model_.lock();
    ConnectionState* state = model_.findConnection(connectionId);
    const DeviceEvent* device = state ? state->findDevice(address) : nullptr;
    if (!device || !state->connection)
        return false;
    return AutoUseRules::readCoverage(app_, qualifyHubName(app_, *state->connection), device->group)
        .covered();
}

bool BindRetries::retryDevice(uint32_t address, uint16_t connectionId) {
    const int delay = nextDelay({Kind::Device, connectionId, address});
    if (delay < 0) {
        logHubLine(HubLineKind::Use, model_.lineSource(connectionId), wxLOG_Message,
                   wxString::Format("Device at address %u on connection %u failed to bind %d "
                                    "times; no more retries",
                                    address, unsigned(connectionId), kMaxRetries));
        return false;
    }
    logHubLine(HubLineKind::Use, model_.lineSource(connectionId), wxLOG_Message,
               wxString::Format("Retrying to use device at address %u, as the previous bind "
                                "failed with an error",
                                address));
    // Coverage is checked again when the delay ends, not now, because auto-use may have been
    // switched off in the meantime.
    delays_.schedule(delay, [this, address, connectionId] {
        if (!deviceCovered(address, connectionId)) {
            logHubLine(HubLineKind::Use, model_.lineSource(connectionId), wxLOG_Message,
                       wxString::Format("Retry of device %u on connection %u dropped: auto-use "
                                        "no longer covers it",
                                        address, unsigned(connectionId)));
            return;
        }
        postMessage(EVT_USE_DEVICE, qualifiedAddress(address, connectionId));
    });
    return true;
}

bool BindRetries::retryGroup(uint32_t group, uint16_t connectionId) {
    const int delay = nextDelay({Kind::Group, connectionId, group});
    if (delay < 0) {
        logHubLine(HubLineKind::Use, model_.lineSource(connectionId), wxLOG_Message,
                   wxString::Format("Group %u on connection %u failed to bind %d times; no more "
                                    "retries",
                                    group, unsigned(connectionId), kMaxRetries));
        return false;
    }
    logHubLine(HubLineKind::Use, model_.lineSource(connectionId), wxLOG_Message,
               wxString::Format("Retrying to use group %d, as the previous bind failed with an "
                                "error",
                                int(group)));
    // The group's delay goes to AutoUseRules, which makes the later use itself; nothing is
    // scheduled here.
    autoUse_.useGroupAfterDelay(group, connectionId, delay);
    return true;
}

void BindRetries::deviceBound(uint32_t address, uint16_t connectionId) {
    failures_.erase({Kind::Device, connectionId, address});
}

void BindRetries::groupBound(uint32_t group, uint16_t connectionId) {
    failures_.erase({Kind::Group, connectionId, group});
}

// Drops the counts of both devices and groups on that connection. erase returns the next iterator,
// so the loop stays valid while it removes entries.
void BindRetries::connectionEnded(uint16_t connectionId) {
    for (auto it = failures_.begin(); it != failures_.end();) {
        it = std::get<1>(it->first) == connectionId ? failures_.erase(it) : std::next(it);
    }
}
