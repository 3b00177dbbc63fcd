#pragma once
// The message bus: messages queued for the application object and handled on
// the main thread. A message is a wxThreadEvent of type wxEVT_THREAD whose id
// is the message id (MessageIds.h); its data is a payload object in the
// event's wxAny, the event's integer, the event's string, or nothing.
//
// Messages wait in the bus's own bounded queue (BusQueue.h) and the main
// thread takes them in posting order, whoever posted them, and hands each to
// the handlers bound on the application object. It takes them in spells of
// a few milliseconds: when the toolkit has work of its own waiting (input,
// drawing) the rest waits for its idle time, so a burst of messages never
// keeps the window from answering.

#include <wx/any.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/log.h>

#include <cstddef>
#include <functional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/BusRecordKey.h"
#include "core/MessageIds.h"

class BusQueue;
class ConnectionEvent;
class DeviceEvent;
class GroupEvent;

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
// Takes the message, charged `bytes` on the bus's byte bound (without: the
// fixed charge below); key: the item a record is about (null: no record).
void queueMessage(wxThreadEvent* event, size_t bytes, const BusRecordKey* key);
void queueMessage(wxThreadEvent* event, const BusRecordKey* key = nullptr);

// What a message is charged on the bus's byte bound (BusQueue.h): this for
// the message itself and a payload of a few short texts, plus whatever a
// payload holds beyond that. A payload that can hold much (a package, an
// answer, a text from outside) tells how much by a member heldBytes().
constexpr size_t kMessageCharge = 512;
template <class T>
auto heldBytesOf(const T& payload, int) -> decltype(static_cast<size_t>(payload.heldBytes())) {
    return static_cast<size_t>(payload.heldBytes());
}
template <class T>
size_t heldBytesOf(const T&, long) {
    return 0;
}
template <class T>
size_t chargeOf(const T& payload) {
    return kMessageCharge + heldBytesOf(payload, 0);
}

// The item a record of the hub connections, groups or devices is about;
// false for every other message.
template <class T>
bool recordKeyOf(int, const T&, BusRecordKey*) {
    return false;
}
bool recordKeyOf(int id, const ConnectionEvent& record, BusRecordKey* key);
bool recordKeyOf(int id, const DeviceEvent& record, BusRecordKey* key);
bool recordKeyOf(int id, const GroupEvent& record, BusRecordKey* key);
}  // namespace bus_detail

// Posting: any thread, never blocks, never runs a handler on the caller's
// thread. Each message stores its own copy of the payload. A connection,
// group or device record replaces a record of the same item and state that
// still waits (BusQueue.h). Posting goes on past the bus's bounds; only the
// producers below wait for room first.
void postMessage(int id);
void postMessageInt(int id, int value);
void postMessageString(int id, const wxString& value);

template <class T>
void postMessage(int id, const T& payload) {
    auto* event = new wxThreadEvent(wxEVT_THREAD, id);
    event->SetPayload(payload);
    BusRecordKey key;
    bus_detail::queueMessage(event, bus_detail::chargeOf(payload),
                             bus_detail::recordKeyOf(id, payload, &key) ? &key : nullptr);
}

// Back-pressure, for the threads that a peer can drive faster than the main
// thread handles what they post (a hub connection's reader and protocol
// handler); never the main thread, nor a thread the main thread waits for.
// Waits while the bus holds its bound of messages or of bytes, until stop()
// holds (it is called with the queue's lock held and only reads flags).
void waitForBusRoom(const std::function<bool()>& stop);
// The same for a producer about to post a message that holds up to `bytes`
// (a hub's package, an answer): it also waits until that fits, and the room
// stays reserved for it while the object lives, so that producers looking
// at once do not all post into the same room. Post, then let it go.
class BusRoom {
public:
    BusRoom(const std::function<bool()>& stop, size_t bytes);
    ~BusRoom();
    BusRoom(const BusRoom&) = delete;
    BusRoom& operator=(const BusRoom&) = delete;

private:
    const size_t bytes_;
};
// A stop condition changed: waiting producers look at theirs now.
void wakeBusWaiters();
// The bus's queue, for its figures.
const BusQueue& busQueue();

// Main thread, for loops that run the toolkit by hand (tests, tools): handles
// every queued message and those they post in turn. The toolkit's own loop
// needs no help.
void handleQueuedMessages();
bool hasQueuedMessages();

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
//
// The order of handlers is part of the contract: those of one id run from
// the most recently bound to the first bound, and a handler passes the
// message on to the next only by calling event.Skip(). Components bind in
// the order they start (the model, the control channel, the window, the
// hub connections), and the window binds after the model on purpose: it
// takes a device's password request first and keeps it, while its record
// handlers skip so the model still stores every record. Reordering a start
// changes who sees a message first.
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
        unbinders_.push_back([target, handler, receiver, id] {
            target->Unbind(wxEVT_THREAD, handler, receiver, id);
        });
    }

    void bind(int id, std::function<void(wxThreadEvent&)> handler);

    void unbindAll();
    bool empty() const { return unbinders_.empty(); }

private:
    std::vector<std::function<void()>> unbinders_;
};
