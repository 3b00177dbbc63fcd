#pragma once
// A message for the user: a message box in the window, a log line in the
// console controller. `style` is the toolkit's message-box style; the ones
// the system sends have names below (their numbers travel in the records).

#include <wx/defs.h>
#include <wx/object.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>

#include "core/HubLineSource.h"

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
    // A box whose text a hub sent or caused: the log holds such lines to a
    // few a minute for each hub (HubLineLimiter).
    MessageBoxEvent(const wxString& message, int64_t style, const HubLineSource& from)
        : message(message.wc_str(), message.length()),
          style(style),
          connectionId(from.connectionId),
          hub(from.hub.wc_str(), from.hub.length()) {}
    MessageBoxEvent(const MessageBoxEvent& other)
        : wxObject(),
          message(other.message.wc_str(), other.message.length()),
          style(other.style),
          connectionId(other.connectionId),
          hub(other.hub.wc_str(), other.hub.length()),
          inLog(other.inLog) {}
    MessageBoxEvent& operator=(const MessageBoxEvent& other) {
        if (this != &other) {
            message = wxString(other.message.wc_str(), other.message.length());
            style = other.style;
            connectionId = other.connectionId;
            hub = wxString(other.hub.wc_str(), other.hub.length());
            inLog = other.inLog;
        }
        return *this;
    }

    // What the texts hold, for the bus's byte bound (core/Bus.h).
    size_t heldBytes() const { return (message.length() + hub.length()) * sizeof(wxChar); }

    // The hub the text comes from, for its log line.
    HubLineSource source() const { return HubLineSource{connectionId, hub}; }

    wxString message;
    int64_t style = 0;
    // The hub's connection and its name as the log names it
    // ("VX02-Hub (10.0.0.5:18574)"); 0 and empty when no hub sent the text.
    uint16_t connectionId = 0;
    wxString hub;
    // The poster has written what the box tells to the log itself: the
    // console controller, whose boxes are log lines, does not write it again.
    bool inLog = false;
};
