#pragma once
// Every connection owns one protocol handler. It takes each hub message the
// connection's reader does not keep for itself, queues it, and on a thread
// of its own dispatches it by its type byte: to the handlers of the hub's
// notifications and acknowledgements, to the client driver for the replies
// to USB traffic, or to the re-laying of compact isochronous
// acknowledgements. It also binds, on the bus, the requests that become hub
// requests for its connection.
//
// Messages are handled one at a time, in arrival order; the queue's lock is
// never held while a handler runs. A reply to USB traffic that finds nothing
// queued or being handled goes to the client driver from the connection's
// reader itself, which saves a thread switch on every transfer; everything
// else is handled on the receive thread.
//
// A hub can talk faster than the main thread takes in what it says. The
// receive thread waits for room on the bus before it handles a message that
// posts there, and the reader waits while the queue here is full (in
// messages, or in bytes: ProtocolHandler.cpp), so such a hub is read at the
// pace the client handles it, and neither queue grows without bound. Both
// waits end once the connection stops or the stop mark is queued.

#include <wx/event.h>
#include <wx/object.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/Bus.h"
#include "core/JoinableThread.h"
#include "hub/HubMessages.h"
#include "hub/ProtocolMsg.h"

class ClientDriver;
class Connection;

class ProtocolHandler : public wxObject {
public:
    // Fills the table, binds the bus requests and starts the receive thread.
    // Main thread.
    ProtocolHandler(Connection* connection, std::atomic<ClientDriver*>* clientDriverRef);
    // After joinRxThread: nothing runs any more.
    ~ProtocolHandler() override;
    ProtocolHandler(const ProtocolHandler&) = delete;
    ProtocolHandler& operator=(const ProtocolHandler&) = delete;

    // Takes the message (null: the stop mark, after which nothing waits
    // any more). Never waits. Any thread.
    void queueRxMsg(ProtocolMsgPtr msg);
    // As queueRxMsg, but a reply for the client driver with nothing ahead of
    // it is forwarded on the calling thread, and while the queue is full the
    // caller waits. The connection's reader.
    void dispatchOrQueueRxMsg(ProtocolMsgPtr msg);
    // The connection stops: the reader and the receive thread stop waiting
    // for room now. Any thread.
    void wakeWaiters();
    // Waits for the receive thread to end; never from that thread itself.
    void joinRxThread();
    // No bus request reaches the handler afterwards. Main thread.
    void unbindEvents();

private:
    // Each handler owns the message it is given: it hands it on or lets it go.
    using MsgHandler = void (ProtocolHandler::*)(ProtocolMsgPtr);

    void initHandlerTable();
    void bindEvents();
    void rxThreadRoutine();
    // Whether the waits for room are over (rxMutex held, or any thread).
    bool stopWaiting() const;
    // Whether the message's handler only hands it on to the client driver.
    bool isForDriver(const ProtocolMsg* msg) const;
    void dispatch(ProtocolMsgPtr msg);
    // The room on the bus a message's handler may post into: all of a
    // package or an answer, which go there whole; 0 for the rest, whose
    // records and texts are small (cut, core/TextCut.h).
    static size_t busRoomFor(const ProtocolMsg* msg);
    void forwardToClientDriver(ProtocolMsgPtr msg);
    void handleIsoAckCompact(ProtocolMsgPtr msg);

    // Hub notifications and acknowledgements (receive thread).
    void handleDeviceUnbindAck(ProtocolMsgPtr msg);
    void handleDeviceInfoMsg(ProtocolMsgPtr msg);
    void handleServerNotice(ProtocolMsgPtr msg);
    void handleDeviceBindAck(ProtocolMsgPtr msg);
    void handleServerConfigChange(ProtocolMsgPtr msg);
    void handleServerMessage(ProtocolMsgPtr msg);
    void handlePowerPortAck(ProtocolMsgPtr msg);
    void handleStartServerAdmin(ProtocolMsgPtr msg);
    void handleRemoteExecResponse(ProtocolMsgPtr msg);
    void handleDevicePasswordAck(ProtocolMsgPtr msg);
    void handleGroupInfoMsg(ProtocolMsgPtr msg);
    void handleGroupBindAck(ProtocolMsgPtr msg);
    void handleGroupUnbindAck(ProtocolMsgPtr msg);

    // The owning connection: its id, hub identity and version, queueMsg.
    Connection* const connection;
    // Read afresh at every forward: a driver may come or go meanwhile.
    std::atomic<ClientDriver*>* const clientDriverRef;
    // The hub's notifications and acknowledgements and the requests to it;
    // made before anything can reach the handlers above.
    HubMessages hubMessages;
    // Written before the receive thread starts, only read afterwards.
    std::array<MsgHandler, 256> handlerTable{};

    std::mutex rxMutex;
    std::condition_variable rxCondition;
    // Room in the queue again, for the reader.
    std::condition_variable rxRoom;
    std::deque<ProtocolMsgPtr> rxQueue;
    uint64_t rxQueuedBytes = 0;  // the sizes of the messages in rxQueue
    bool readerWaiting = false;
    uint64_t readerNeeds = 0;  // the size of the message the reader holds
    JoinableThread rxThread;
    bool running = false;
    // A message is being handled (by the receive thread or the reader):
    // the other one waits or queues.
    bool dispatching = false;
    // The stop mark was queued: nothing waits for room any more.
    std::atomic<bool> stopMarked{false};

    BusBindings bindings;
};
