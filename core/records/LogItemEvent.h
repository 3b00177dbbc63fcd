#pragma once
// One log record for the log viewer, copied whole (record information and its
// extra data included).

#include <wx/log.h>
#include <wx/object.h>
#include <wx/string.h>

#include <cstddef>

class LogItemEvent : public wxObject {
public:
    LogItemEvent() = default;
    LogItemEvent(const LogItemEvent& other)
        : wxObject(),
          level(other.level),
          message(other.message.wc_str(), other.message.length()),
          info(other.info) {}
    LogItemEvent& operator=(const LogItemEvent& other) {
        if (this != &other) {
            level = other.level;
            message = wxString(other.message.wc_str(), other.message.length());
            info = other.info;
        }
        return *this;
    }

    // What the text holds, for the bus's byte bound (core/Bus.h).
    size_t heldBytes() const { return message.length() * sizeof(wxChar); }

    unsigned level = 0;
    wxString message;
    wxLogRecordInfo info;
};
