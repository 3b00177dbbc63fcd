#pragma once
// The threads one hub connection may run, and its share of the thread
// budget (core/ThreadBudget.h) split among them. A connection takes room
// for all of its threads at once before it starts any, and each kind of
// thread then runs in a slot of its own in that share. The number of slots
// is the length of the list below, and every thread of a connection is
// started by naming its entry there, so the room a connection takes cannot
// drift from the threads it starts; and since no kind takes another's slot,
// none is refused because another kind holds more than its own (the
// teardown above all, which would otherwise run, joins and all, on the main
// thread).
//
// Any thread.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>

#include "core/HubLineSource.h"
#include "core/JoinableThread.h"
#include "core/ThreadBudget.h"

enum class ConnectionThread : std::size_t {
    Connect,
    Writer,
    Reader,
    KeepAlive,
    DelayedClose,
    Teardown,
    Protocol,  // the protocol handler's receive thread
    IsoAck,    // the early isochronous answers'
    Count
};

struct ConnectionThreadName {
    ConnectionThread kind;
    const char* name;  // what the system shows (at most 15 characters)
    const char* what;  // as "Cannot start the <what> thread" names it
};

inline constexpr std::array<ConnectionThreadName, static_cast<std::size_t>(ConnectionThread::Count)>
    kConnectionThreads{{
        {ConnectionThread::Connect, "hub-connect", "connect"},
        {ConnectionThread::Writer, "hub-writer", "writer"},
        {ConnectionThread::Reader, "hub-reader", "reader"},
        {ConnectionThread::KeepAlive, "hub-keepalive", "keep-alive"},
        {ConnectionThread::DelayedClose, "hub-closelater", "delayed close"},
        {ConnectionThread::Teardown, "hub-teardown", "teardown"},
        {ConnectionThread::Protocol, "hub-protocol", "protocol handler"},
        {ConnectionThread::IsoAck, "hub-isoack", "isochronous acknowledgement"},
    }};

// Every kind has its entry, in the order of the kinds.
constexpr bool connectionThreadsListed() {
    for (std::size_t i = 0; i < kConnectionThreads.size(); ++i) {
        if (kConnectionThreads[i].kind != static_cast<ConnectionThread>(i) ||
            kConnectionThreads[i].name == nullptr || kConnectionThreads[i].what == nullptr)
            return false;
    }
    return true;
}
static_assert(connectionThreadsListed(),
              "each kind of connection thread needs its entry, in order");

constexpr const ConnectionThreadName& connectionThreadName(ConnectionThread kind) {
    return kConnectionThreads[static_cast<std::size_t>(kind)];
}

class ConnectionThreadSlots {
public:
    // The threads a connection may run at once: one of each kind.
    static constexpr std::size_t kCount = kConnectionThreads.size();

    // Splits `share`, room for kCount threads, into one slot per kind. Null:
    // each thread takes room in the process's budget as it starts. A kind
    // for which a smaller share has no room left is refused its thread.
    explicit ConnectionThreadSlots(const std::shared_ptr<ThreadBudget>& share);

    // Starts `thread` as the connection's thread of `kind`, in that kind's
    // slot; a refusal is logged as a line of the hub's (`from`).
    bool start(JoinableThread& thread, ConnectionThread kind, std::function<void()> body,
               const HubLineSource& from) const;
    // Where a thread of `kind` takes its room (null: the process's budget).
    const std::shared_ptr<ThreadBudget>& slot(ConnectionThread kind) const {
        return slots_[static_cast<std::size_t>(kind)];
    }

private:
    std::array<std::shared_ptr<ThreadBudget>, kCount> slots_;
};
