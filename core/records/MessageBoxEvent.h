#pragma once
// A message for the user: a message box in the window, a log line in the
// console controller. `style` is the toolkit's message-box style; the ones
// the system sends have names below (their numbers travel in the records).

#include <wx/defs.h>
#include <wx/object.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>

constexpr int64_t kErrorBoxStyle = wxOK | wxICON_ERROR;              // 516
constexpr int64_t kInformationBoxStyle = wxOK | wxICON_INFORMATION;  // 2052
constexpr int64_t kWarningBoxStyle = wxOK | wxICON_WARNING;          // 260
// A yes/no question (the controller's askQuestion adds the buttons).
constexpr int64_t kQuestionBoxStyle = wxICON_QUESTION;  // 1024
static_assert(kErrorBoxStyle == 516 && kInformationBoxStyle == 2052 && kWarningBoxStyle == 260 &&
              kQuestionBoxStyle == 1024);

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

    // What the text holds, for the bus's byte bound (core/Bus.h).
    size_t heldBytes() const { return message.length() * sizeof(wxChar); }

    wxString message;
    int64_t style = 0;
};
