/*
 * Copies a connection record by starting from default fields and then passing kConnectionFields to
 * copyFields.
 */
#include "core/records/ConnectionEvent.h"

ConnectionEvent::ConnectionEvent(const ConnectionEvent& other) : wxObject(), ConnectionFields() {
    *this = other;
}

ConnectionEvent& ConnectionEvent::operator=(const ConnectionEvent& other) {
    if (this != &other)
        copyFields(kConnectionFields, *this, other);
    return *this;
}
