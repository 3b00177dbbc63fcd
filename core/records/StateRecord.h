#pragma once
// A state record (ConnectionEvent, GroupEvent, DeviceEvent): its plain
// fields, carried by the bus as a toolkit object. A copy walks the record's
// field table, so it holds every field and shares no text with its source;
// a table that misses a field of the struct fails the build here.

#include <wx/object.h>

#include <type_traits>

#include "core/records/RecordField.h"

template <class Fields, const auto& Table>
class StateRecord : public wxObject, public Fields {
    static_assert(coversEveryMember<Fields, std::decay_t<decltype(Table)>>(),
                  "every field of a record's struct is listed in its field table");

public:
    StateRecord() = default;
    StateRecord(const StateRecord& other) : wxObject(), Fields() {
        copyFields(Table, *this, other);
    }
    StateRecord& operator=(const StateRecord& other) {
        if (this != &other)
            copyFields(Table, *this, other);
        return *this;
    }
};
