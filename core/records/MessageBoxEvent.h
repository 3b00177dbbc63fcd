#pragma once
// A message for the user: a message box in the window, a log line in the
// console controller. `style` is the toolkit's message-box style: 516 = OK
// with error icon, 2052 = OK with information icon, 260 = OK with warning icon.

#include <wx/object.h>
#include <wx/string.h>

#include <cstdint>

class MessageBoxEvent : public wxObject {
public:
    MessageBoxEvent() = default;
    MessageBoxEvent(const wxString& message, int64_t style)
        : message(message.wc_str(), message.length()), style(style) {}
    MessageBoxEvent(const MessageBoxEvent& other)
        : wxObject(), message(other.message.wc_str(), other.message.length()), style(other.style) {}
    MessageBoxEvent& operator=(const MessageBoxEvent& other) {
        if (this != &other) {
            message = wxString(other.message.wc_str(), other.message.length());
            style = other.style;
        }
        return *this;
    }

    wxString message;
    int64_t style = 0;
};
