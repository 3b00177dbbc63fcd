#pragma once
// The message bus: messages queued to the application object and handled on
// the main thread. A message is a wxThreadEvent of type wxEVT_THREAD whose id
// is the message id (MessageIds.h); its data is a payload object in the
// event's wxAny, the event's integer, the event's string, or nothing.

#include <wx/any.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/log.h>

#include <functional>
#include <typeinfo>
#include <vector>

#include "core/MessageIds.h"

namespace bus_detail {
// wxThreadEvent keeps its wxAny protected; a pointer to member formed in a
// derived class is the one well-defined way to look at it without casting the
// event to a type it is not.
struct PayloadPeek : wxThreadEvent {
    static const wxAny& payloadOf(const wxThreadEvent& event) {
        return event.*(&PayloadPeek::m_payload);
    }
};
void logWrongPayload(const wxThreadEvent& event, const char* wanted);
void queueMessage(wxThreadEvent* event);
}  // namespace bus_detail

// Posting: any thread, never blocks, never runs a handler on the caller's
// thread. Each message stores its own copy of the payload.
void postMessage(int id);
void postMessageInt(int id, int value);
void postMessageString(int id, const wxString& value);

template <class T>
void postMessage(int id, const T& payload) {
    auto* event = new wxThreadEvent(wxEVT_THREAD, id);
    event->SetPayload(payload);
    bus_detail::queueMessage(event);
}

// Checked read of a message's payload. A payload of another class (or none)
// is never reinterpreted: the read fails and an error is logged, and the
// caller drops the message. A local client can pair any id with any payload
// class through the "EVT," command, so every handler reads this way.
template <class T>
bool readPayload(const wxThreadEvent& event, T* out) {
    const wxAny& any = bus_detail::PayloadPeek::payloadOf(event);
    if (any.IsNull() || !any.CheckType<T>()) {
        bus_detail::logWrongPayload(event, typeid(T).name());
        return false;
    }
    *out = any.As<T>();
    return true;
}

// The handler bindings of one component. Binds on the application object,
// remembers what it bound and unbinds exactly that, at the latest when it is
// destroyed. Main thread only.
class BusBindings {
public:
    BusBindings() = default;
    BusBindings(const BusBindings&) = delete;
    BusBindings& operator=(const BusBindings&) = delete;
    ~BusBindings() { unbindAll(); }

    template <class C>
    void bind(int id, void (C::*handler)(wxThreadEvent&), C* receiver) {
        wxEvtHandler* target = wxTheApp;
        target->Bind(wxEVT_THREAD, handler, receiver, id);
        unbinders_.push_back(
            [target, handler, receiver, id] { target->Unbind(wxEVT_THREAD, handler, receiver, id); });
    }

    void bind(int id, std::function<void(wxThreadEvent&)> handler);

    void unbindAll();
    bool empty() const { return unbinders_.empty(); }

private:
    std::vector<std::function<void()>> unbinders_;
};
