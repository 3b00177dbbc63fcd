#pragma once
// What makes two records of the bus records of the same item (a hub
// connection, a group, a device), and the state each shows: the queue of
// the bus lets a newer record replace an older one of the same item and
// state (core/BusQueue.h).

#include <cstdint>

struct BusRecordKey {
    int id = 0;                 // the message id: one kind of record
    uint16_t connectionId = 0;  // the hub connection
    uint32_t item = 0;          // device address or group number; 0 for the connection
    int state = 0;              // the record's state: only equal states coalesce
};
