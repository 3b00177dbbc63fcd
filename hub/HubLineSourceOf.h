#pragma once
// A connection's hub as the lines it makes the client log name it: those
// lines are written as news or counted as repeats for each hub
// (core/HubLineLimiter.h).

#include "core/HubLineSource.h"
#include "hub/HubConnectionInfo.h"

inline HubLineSource hubLineSourceOf(const HubConnectionInfo& hub) {
    return HubLineSource{hub.connectionId, hubLineName(hub.serverName, hub.host, hub.port),
                         hubLineAddress(hub.host, hub.port)};
}
