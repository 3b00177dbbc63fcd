#pragma once
// The client's side of the link to one hub. A connection owns the hub's
// transport and its protocol handler, connects (unless the transport came
// open), logs in, keeps the link alive, and reports every change of its
// state on the bus (EVT_CONNECTION_CHANGED) until it has ended (state 5).
// It never reconnects: a refused, failed or lost link ends the object, and
// the connection manager deletes it after its final report.
//
// States (ConnectionPhase): 2 Waiting, 3 Connecting, 4 Connected with the
// login sent, 1 LoggedIn, 6 Closing after a refused login, 5 Ended.
//
// Threads: connect, writer, reader, keep-alive, teardown and a delayed close
// after a failed connect, plus the protocol handler's receive thread and the
// early isochronous answers' thread (kThreads in all, the kinds of
// hub/ConnectionThreadSlots.h). They run on the connection's share of the
// thread budget, taken whole before it starts, each kind in a slot of its
// own, so a connection never comes up without one of them. The
// teardown joins every one of them without holding a lock any of them may
// wait for, and it runs from any state, so a close request always ends the
// connection within a bound: closing the transport first wakes a connect,
// a TLS handshake, a blocked read or write. A device's request may be sent
// from the device's own thread (sendOrQueueMsg); the teardown waits for
// such a send, which the closed transport ends, before it lets the
// transport go.
//
// The way out to the hub is bounded in bytes. The send queue counts each
// message at its size plus kQueuedMsgOverhead, so a flood of small messages
// is bounded as well as a few large ones, and an empty queue takes any one
// message, so the largest still goes. A device's traffic (sendOrQueueMsg)
// waits while the queue holds more than kDeviceTrafficQueueBytes; anything
// else (queueMsg, called on the main thread among others, never waits) is
// refused while it holds more than kSendQueueBytes, with one log line for
// the connection, and also while all connections' queues together hold
// more than kAllSendQueuesBytes, unless its own queue holds less than
// kSendQueueFloorBytes: hubs that read too little cannot make the process
// hold more than that together, and every other hub keeps room for its pings
// and requests. Beyond the queue the writer holds one message and its frame
// (each at most MAX_MESSAGE_SIZE and the frame header) and a TLS link its
// write buffer.
//
// A hub whose bytes arrive, however slowly, is alive: the reader notes the
// time of every read that brings bytes (noteReceived; a read brings 16 KiB
// at most, on a TLS link a record once it has come whole), not only of
// whole messages, so a large reply on a slow link is no silence (a message
// of 8 MiB takes 16 s at 0.5 MB/s). The keep-alive thread drops a hub from
// which nothing at all came for "/Transport/KeepAliveTimeout" seconds while
// the reader was free to read it, with one log line. But alive is not
// enough for a hub that holds room in the hubs' shared pools: a message in
// progress takes its room a part at a time as its bytes come, and each
// part's bytes are due within that same timeout (hub/MessagePace.h). The
// keep-alive thread drops a hub whose part is overdue, with one log line,
// closing its link at once so that the room goes back even while the main
// thread is busy: a hub that trickles a message holds back no other hub.
//
// A hub that reads, however slowly, is alive. But what it read shows only
// once its receive window opens again, and a receiver whose buffer filled up
// holds the window shut until it has read a good part of that buffer: a
// hub reading 2,500 bytes a second acknowledged nothing for over a minute
// at a time, its 400 KiB buffer full of small answers. Only a hub that
// takes in nothing at all while something waits to go, for
// "/Transport/NotReadingTimeout" seconds (five minutes; at least the
// keep-alive timeout), is dropped by the keep-alive thread, with one log
// line; meanwhile the queue's bounds hold what waits for it. Nor is a hub judged silent while its
// reader waits for room of the client's own (the bus, the protocol handler's queue, the hubs'
// shared memory bound, core/HubMemory.h): then the client is the slow one. Nor does that time
// count towards a hub's taking nothing in: a hub whose writes the client holds back may well
// stop reading until they go.
//
// Lock order: state, login, send; a connection's state lock comes before the
// registry's lock, the send lock before the transport's. The lock of the
// reader's waits (holdMutex) is taken last, under any of them.

#include <wx/event.h>
#include <wx/log.h>
#include <wx/string.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/Bus.h"
#include "core/HubLineKind.h"
#include "core/HubLineSource.h"
#include "core/JoinableThread.h"
#include "core/ThreadBudget.h"
#include "core/records/RecordStates.h"
#include "hub/ConnectionThreadSlots.h"
#include "hub/GrowableBuffer.h"
#include "hub/HubIdentity.h"
#include "hub/ProtocolMsg.h"
#include "hub/TransportOwner.h"

class Application;
class ClientDriver;
class ConnectionRegistry;
class IsoAckTimer;
class ProtocolHandler;
class Transport;

class Connection : public wxEvtHandler, public TransportOwner {
public:
    // The send queue's bounds in bytes (see above): 16 MiB for anything but
    // a device's traffic, 8 MiB before a device's traffic waits, and 64
    // bytes counted on top of each message for its block and queue entry.
    static constexpr uint64_t kSendQueueBytes = 16u << 20;
    static constexpr uint64_t kDeviceTrafficQueueBytes = 8u << 20;
    static constexpr uint64_t kQueuedMsgOverhead = 64;
    // All send queues together: 32 MiB, past each queue's floor of 256 KiB.
    static constexpr uint64_t kAllSendQueuesBytes = 32u << 20;
    static constexpr uint64_t kSendQueueFloorBytes = 256u << 10;
    // The threads a connection may run at once: one of each kind it starts
    // (hub/ConnectionThreadSlots.h), counted from their list.
    static constexpr size_t kThreads = ConnectionThreadSlots::kCount;

    // Takes the transport (closed, or already open). Binds the close and
    // configuration-change requests and makes the protocol handler, then
    // starts connecting (or, for an open transport, logs in at once).
    // registry answers the duplicate and hidden-hub questions; it may be null
    // (nothing is a duplicate, nothing hidden). threads: the connection's
    // share of the thread budget, room for kThreads (null: each thread takes
    // room in the process's budget as it starts). Main thread.
    Connection(std::unique_ptr<Transport> transport, Application* application,
               uint16_t connectionId, std::atomic<ClientDriver*>* clientDriverRef,
               ConnectionRegistry* registry, std::shared_ptr<ThreadBudget> threads = nullptr);
    // Joins the teardown. A connection that was never closed is closed here
    // first (which then has to happen on the main thread).
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Appends msg (null: the writer's stop request) to the send queue; the
    // connection owns it from here on. Once the writer has ended, or while
    // the queue is over kSendQueueBytes, messages are freed at once (the
    // stop request always goes in). Never waits. Any thread.
    void queueMsg(ProtocolMsgPtr msg);
    // As queueMsg for a device's traffic, but once logged in, with nothing
    // queued or being sent, msg is sent on the calling thread, which saves
    // the writer's thread switch on every transfer. The caller may then wait
    // while the link is congested, as the writer would, and waits for room
    // while the queue is over kDeviceTrafficQueueBytes, until the link ends.
    // Never the main thread, nor the connection's own threads.
    void sendOrQueueMsg(ProtocolMsgPtr msg);
    // Posts EVT_CONNECTION_CHANGED with the present values. Any thread.
    void postConnectionEvent();

    // --- Queries; any thread ---
    bool serialMatches(const wxString& text) const;
    bool hostPortMatches(const wxString& host, uint32_t port) const;
    // "host:port" as the client writes it (splitHostPortEntry).
    bool hostPortTextMatches(const wxString& text) const;
    std::array<uint8_t, 16> getUuid() const;
    wxString getHost() const;
    uint32_t getPort() const;
    wxString getSslPeerInfoString();
    wxString getConnectionIpAsString();
    wxString getServerName() const;
    wxString getServerSerial() const;
    wxString getInterfaceName() const;
    // A copy of every identity field, taken at once.
    HubIdentity getIdentity() const;
    // Where each of the connection's threads takes room.
    const ConnectionThreadSlots& threadSlots() const { return threads; }
    int getState() const { return stateValue(state.load()); }
    int32_t getClientError() const { return clientError.load(); }
    int32_t getServerError() const { return serverError.load(); }
    bool hasErrorMark() const { return errorMark.load(); }

    // --- TransportOwner ---
    uint16_t getConnectionId() const override { return connectionId; }
    bool isStopping() const override { return stopping.load(); }
    bool isReaderDone() const override { return readerDone.load(); }
    bool isWriterDone() const override { return writerDone.load(); }
    void setErrorMark() override { errorMark = true; }
    wxString getErrorText() const override;
    bool isHubHidden(const wxString& address, uint32_t port) override;
    // Administration packages and answers only while a run would take them
    // (core/AdminGate.h).
    bool takesMessage(uint8_t type) override;
    void noteReceived() override;
    void noteReaderHeld(bool held) override;
    // The hub as the lines it makes the client log name it, for the limit
    // on such lines (core/HubLineLimiter.h).
    HubLineSource lineSource() const override;

    const uint16_t connectionId;
    // The hub's version from its login reply; 0 before. Read directly by the
    // protocol handler and the client driver to choose message types.
    std::atomic<uint8_t> serverMajor{0};
    std::atomic<uint8_t> serverMinor{0};
    std::atomic<uint8_t> serverRevision{0};

private:
    using Clock = std::chrono::steady_clock;

    void reset();
    void bindEvents();
    void unbindEvents();
    void onCloseConnection(wxThreadEvent& event);
    void onServerConfigChanged(wxThreadEvent& event);

    // --- Connecting and logging in (state mutex held) ---
    void connectThreadRoutine();
    void startConnection();
    // The line names the caller's place: each way of failing is a kind of
    // error of its own.
    void closeOnConnectError(const wxString& text, const char* file = __builtin_FILE(),
                             int line = __builtin_LINE(),
                             const char* function = __builtin_FUNCTION());
    void delayedCloseThreadRoutine(long delayMs);
    ProtocolMsgPtr buildLoginMsg();
    void handleLoginReply(ProtocolMsgPtr reply);
    void bindToProtocolHandler(const ProtocolMsg* reply);
    void refuseLogin();

    // --- The link's threads ---
    // queueMsg for a message just made; one that could not be made is skipped.
    void queueNewMsg(ProtocolMsgPtr msg);
    void writerThreadRoutine();
    void readerThreadRoutine();
    void serverPingThreadRoutine();
    // Waits about one keep-alive period (at least one 100 ms step); false
    // when asked to stop meanwhile.
    bool waitForNextPing();
    void answerTimeRequest(ProtocolMsgPtr request);
    void handlePingReply(ProtocolMsgPtr reply);
    // Whether a ping reply answers a ping still awaited (counted off).
    bool takeAwaitedPing();
    // What has gone out so far: messages sent whole, and the bytes the hub
    // acknowledged where the transport can tell. Equal values mean that
    // nothing went out in between.
    struct SendProgress {
        uint64_t sends = 0;
        std::optional<uint64_t> acknowledged;
        bool operator==(const SendProgress& other) const {
            return sends == other.sends && acknowledged == other.acknowledged;
        }
    };
    // sendMutex held.
    SendProgress sendProgress() const;
    // sendOrQueueMsg, send lock held through lock: waits until the queue has
    // room for a device's message counted as charge bytes. False when the
    // link ends meanwhile, or when nothing went out for twice the
    // keep-alive limit, which then closes the link (the keep-alive thread
    // drops such a hub well before).
    bool waitForDeviceRoom(std::unique_lock<std::mutex>& lock, uint64_t charge);
    // Keep-alive thread: once something has waited to go for
    // keepAliveTimeout seconds and nothing went out, logs it and asks for
    // the close. True when it did.
    bool closeIfHubStoppedReading();
    // The line telling that the hub takes nothing in; once per connection.
    void reportHubNotReading(int64_t seconds, uint64_t waitingBytes);
    // Keep-alive thread: once the part of a message in progress is overdue
    // (hub/MessagePace.h), logs it, closes the link and asks for the
    // close. True when it did.
    bool closeIfMessageOverdue();
    // sendMutex held: the queue's count and the count of all queues.
    void addQueued(uint64_t charge);
    void removeQueued(uint64_t charge);
    // sendMutex held: whether queueMsg may add a message of `charge` to a
    // queue that is not empty.
    bool queueHasRoomFor(uint64_t charge) const;
    // Keep-alive thread: whether no byte of the hub came for
    // keepAliveTimeout seconds while the reader was free to read it.
    bool hubSilent(int64_t now) const;
    // How long (ns) the reader has waited for room of the client's own up to
    // now, all waits together. Any thread.
    int64_t readerHeldNs(int64_t now) const;
    // Once the login has gone unanswered for loginTimeout seconds: closes the
    // link and ends the connection as a failed connect does (logged, error
    // mark, close after the connect-error delay), so the hub is tried again
    // at its next report. True when it did.
    bool closeIfLoginOverdue();
    void postCloseRequest();
    // Starts one of the connection's threads in its kind's slot; a refusal
    // is logged as a line of the hub's connections.
    bool startThread(JoinableThread& thread, ConnectionThread kind, std::function<void()> body);
    // Logs a line about this connection, one of its hub's lines of the kind
    // (the connection's ordinary lines, or its errors): news for the hub's
    // first connection of an hour and its first error of each place, a
    // repeat otherwise (core/HubLineLimiter.h); the record names the
    // caller's place, as logHubLine's does.
    void logLine(HubLineKind kind, wxLogLevel level, const wxString& text,
                 const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                 const char* function = __builtin_FUNCTION()) const;

    // --- Ending ---
    void teardownThreadRoutine();
    // Closes the link and joins every thread; idempotent.
    void stopAndJoinAll();
    void wakeWaiters();

    static int64_t nowNs();

    Application* const application;
    std::atomic<ClientDriver*>* const clientDriverRef;
    ConnectionRegistry* const registry;
    const ConnectionThreadSlots threads;
    std::unique_ptr<Transport> transport;
    std::unique_ptr<ProtocolHandler> protocolHandler;

    // Identity fields: written by the reader (login) and the main thread
    // (configuration change), read by any thread.
    mutable std::mutex identityMutex;
    HubIdentity identity;

    std::atomic<ConnectionPhase> state{ConnectionPhase::Waiting};
    std::atomic<bool> errorMark{false};
    std::atomic<int32_t> serverError{0};
    std::atomic<int32_t> clientError{0};
    std::atomic<int64_t> connectedTime{0};
    int keepAlivePeriod = 3;
    int keepAliveTimeout = 10;
    // Seconds a hub has to answer the login ("/Transport/LoginTimeout", by
    // default the keep-alive time-out): a hub that answers pings but never
    // the login would otherwise hold the connection without end.
    int loginTimeout = 10;
    // Seconds a hub may take in nothing of what waits to go to it.
    int notReadingTimeout = 300;
    // Monotonic times in nanoseconds. lastReceived: from the link's start
    // on, the reader's last read that brought bytes, or the end of its last
    // wait for room.
    std::atomic<int64_t> lastReceived{0};
    // Waits of the reader for room of the client's own under way; and,
    // under holdMutex, when the outermost began and the time of those that
    // ended (readerHeldNs).
    std::atomic<int> readerHolds{0};
    mutable std::mutex holdMutex;
    int64_t readerHoldBegan = 0;
    int64_t readerHeldEndedNs = 0;
    std::atomic<int64_t> lastPingSent{0};
    // Pings sent and not answered yet: a reply to one of them is the
    // client's own asking, and its sample goes on the bus without waiting.
    std::atomic<int64_t> pingsAwaited{0};
    std::atomic<int64_t> loginSentAt{0};
    bool loginExpired = false;  // guarded by stateMutex; a late reply is then dropped

    std::atomic<bool> closing{false};  // a close request was taken (main thread)
    std::atomic<bool> stopping{false};
    std::atomic<bool> pingStop{false};
    std::atomic<bool> readerDone{false};
    std::atomic<bool> writerDone{false};

    std::mutex stateMutex;
    std::mutex loginMutex;
    std::mutex sendMutex;
    std::condition_variable sendCondition;
    std::deque<ProtocolMsgPtr> sendQueue;
    // Guarded by sendMutex. sending: the writer or a caller of
    // sendOrQueueMsg is sending, everyone else queues; frameBuffer belongs
    // to whoever sends.
    bool writerStarted = false;
    bool earlyIsoAcks = false;  // the writer must see every message
    bool sending = false;
    bool sendFailed = false;  // a caller's send failed: the writer ends the link
    int directSenders = 0;    // callers inside sendOrQueueMsg's send
    GrowableBuffer frameBuffer;
    // Guarded by sendMutex: what the queue holds, counted as above; the
    // messages sent whole so far; those refused for want of room; device
    // threads waiting for room, woken through roomCondition.
    uint64_t queuedBytes = 0;
    uint64_t sendsDone = 0;
    uint64_t refusedMsgs = 0;
    bool refusalLogged = false;
    int roomWaiters = 0;
    std::condition_variable roomCondition;
    // The keep-alive thread's own: the progress at its last look, and since
    // when (monotonic ns) something has waited with nothing going out; 0
    // while not so; and readerHeldNs then.
    SendProgress watchedProgress;
    int64_t stalledSince = 0;
    int64_t heldWhenStalled = 0;
    std::atomic<bool> notReadingReported{false};
    // Wakes the keep-alive and delayed-close waits when the link stops.
    std::mutex wakeMutex;
    std::condition_variable wakeCondition;

    JoinableThread connectThread;
    JoinableThread writerThread;
    JoinableThread readerThread;
    JoinableThread keepAliveThread;
    JoinableThread delayedCloseThread;
    JoinableThread teardownThread;
    // Made by the writer when early isochronous answers are on.
    std::unique_ptr<IsoAckTimer> isoAckTimer;
    std::mutex teardownMutex;  // one teardown, whoever runs it
    bool tornDown = false;

    BusBindings bindings;
};
