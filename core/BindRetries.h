#pragma once
// Retries of binds that the hub failed to carry out (code 1) while auto-use
// covers the device or group. Each retry waits twice as long as the one
// before, starting from "/General/RetryAutoUseDelaySec" (0 or absent: 2 s),
// and after kMaxRetries failures in a row no retry is made until a bind
// succeeds or the connection ends. When a retry's delay ends, it is made only
// if auto-use still covers the device or group.

#include <cstdint>
#include <map>
#include <tuple>

class Application;
class AutoUseRules;
class DelayScheduler;
class HubModel;

class BindRetries {
public:
    static constexpr int kMaxRetries = 5;

    BindRetries(Application& app, HubModel& model, AutoUseRules& autoUse, DelayScheduler& delays);

    // Schedules the next retry; false (nothing scheduled) once the retries
    // are used up.
    bool retryDevice(uint32_t address, uint16_t connectionId);
    bool retryGroup(uint32_t group, uint16_t connectionId);

    // A bind succeeded: the next failure starts from the first delay again.
    void deviceBound(uint32_t address, uint16_t connectionId);
    void groupBound(uint32_t group, uint16_t connectionId);

    void connectionEnded(uint16_t connectionId);

private:
    enum class Kind { Device, Group };
    using Key = std::tuple<Kind, uint16_t, uint32_t>;

    // The delay of the next retry in seconds, or -1 when none is left.
    int nextDelay(const Key& key);
    bool deviceCovered(uint32_t address, uint16_t connectionId);

    Application& app_;
    HubModel& model_;
    AutoUseRules& autoUse_;
    DelayScheduler& delays_;
    std::map<Key, int> failures_;
};
