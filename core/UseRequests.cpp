/*
 * Fills the two connection-qualified payloads field by field; values pass through unchanged, with
 * no range check on address, group or connection id.
 */
#include "core/UseRequests.h"

QualifiedAddressPayload qualifiedAddress(uint32_t address, uint16_t connectionId) {
    QualifiedAddressPayload payload;
    payload.address = address;
    payload.connectionId = connectionId;
    return payload;
}

QualifiedGroupPayload qualifiedGroup(uint32_t group, uint16_t connectionId) {
    QualifiedGroupPayload payload;
    payload.group = group;
    payload.connectionId = connectionId;
    return payload;
}
