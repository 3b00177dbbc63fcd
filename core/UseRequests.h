#pragma once
// The two small payloads of the use road, made in one place: a device on a
// connection and a group on a connection.

#include <cstdint>

#include "core/payloads/QualifiedAddressPayload.h"
#include "core/payloads/QualifiedGroupPayload.h"

QualifiedAddressPayload qualifiedAddress(uint32_t address, uint16_t connectionId);

// The group number as given; requests to the hub keep its low 8 bits.
QualifiedGroupPayload qualifiedGroup(uint32_t group, uint16_t connectionId);
