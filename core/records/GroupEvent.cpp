/*
 * Both copy operations rely on copyFields over kGroupFields, and construction starts from default
 * fields.
 */
#include "core/records/GroupEvent.h"

GroupEvent::GroupEvent(const GroupEvent& other) : wxObject(), GroupFields() {
    *this = other;
}

GroupEvent& GroupEvent::operator=(const GroupEvent& other) {
    if (this != &other)
        copyFields(kGroupFields, *this, other);
    return *this;
}
