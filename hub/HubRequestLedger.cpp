/*
 * Counts the outstanding requests per key under one mutex. note adds one and take removes one,
 * erasing the entry at zero, so the maps hold only keys still awaited.
 */
#include "hub/HubRequestLedger.h"

void HubRequestLedger::note(Counts& counts, uint32_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts[key];
}

bool HubRequestLedger::take(Counts& counts, uint32_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // find, not operator[], so asking for an unknown key inserts nothing.
    auto it = counts.find(key);
    if (it == counts.end())
        return false;
    // After two noteDeviceBind(5) calls, two takes succeed; a third finds no entry and returns
    // false.
    if (--it->second == 0)
        counts.erase(it);
    return true;
}

void HubRequestLedger::noteDeviceBind(uint32_t address) {
    note(deviceBinds_, address);
}

void HubRequestLedger::noteGroupBind(uint8_t group) {
    note(groupBinds_, group);
}

void HubRequestLedger::notePasswordSent(uint32_t address) {
    note(passwords_, address);
}

bool HubRequestLedger::takeDeviceBind(uint32_t address) {
    return take(deviceBinds_, address);
}

bool HubRequestLedger::takeGroupBind(uint8_t group) {
    return take(groupBinds_, group);
}

bool HubRequestLedger::takePasswordSent(uint32_t address) {
    return take(passwords_, address);
}
