/*
 * Copy construction default-builds the fields, then reuses assignment, which passes kDeviceFields
 * to copyFields.
 */
#include "core/records/DeviceEvent.h"

DeviceEvent::DeviceEvent(const DeviceEvent& other) : wxObject(), DeviceFields() {
    *this = other;
}

DeviceEvent& DeviceEvent::operator=(const DeviceEvent& other) {
    if (this != &other)
        copyFields(kDeviceFields, *this, other);
    return *this;
}
