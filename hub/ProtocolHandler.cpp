#include "hub/ProtocolHandler.h"

#include <wx/log.h>

#include <utility>

#include "core/Application.h"
#include "core/ClientDriver.h"
#include "core/LogHubLine.h"
#include "hub/Connection.h"
#include "hub/ConnectionThreadSlots.h"
#include "hub/IsoAckCompact.h"

namespace {
// The reader waits while this many messages wait here, or while the next
// message would take their sizes past this many bytes, until half of each is
// free and the next message fits. A message alone is always taken, however
// large (MAX_MESSAGE_SIZE at most): the queue holds at most the larger of
// the two.
constexpr size_t kRxQueueMessages = 256;
constexpr uint64_t kRxQueueBytes = 16 * 1024 * 1024;

// Whether the next message, of `next` bytes, waits (the queue holds some).
bool rxQueueFull(size_t messages, uint64_t bytes, uint64_t next) {
    return messages >= kRxQueueMessages || bytes + next > kRxQueueBytes;
}
// Whether a waiting message of `next` bytes goes on.
bool rxQueueHasRoom(size_t messages, uint64_t bytes, uint64_t next) {
    return messages == 0 || (messages <= kRxQueueMessages / 2 && bytes <= kRxQueueBytes / 2 &&
                             bytes + next <= kRxQueueBytes);
}
}  // namespace

ProtocolHandler::ProtocolHandler(Connection* connection,
                                 std::atomic<ClientDriver*>* clientDriverRef)
    : connection(connection),
      clientDriverRef(clientDriverRef),
      hubMessages(*connection, clientDriverRef, getApplication()) {
    initHandlerTable();
    bindEvents();
    running = connection->threadSlots().start(
        rxThread, ConnectionThread::Protocol, [this] { rxThreadRoutine(); },
        connection->lineSource());
    if (!running) {
        // Nothing would handle what the bus asks for.
        unbindEvents();
    }
}

ProtocolHandler::~ProtocolHandler() {
    if (rxThread.joinable()) {
        queueRxMsg(nullptr);
        joinRxThread();
    }
}

void ProtocolHandler::initHandlerTable() {
    for (uint8_t type :
         {MSG_CONTROL_ACK, MSG_BULK_INT_ACK, MSG_DRIVER_REPLY_24, MSG_DRIVER_REPLY_26,
          MSG_CLEAR_HALT_ACK, MSG_DRIVER_REPLY_32, MSG_CANCEL_ENDPOINT_ACK, MSG_DRIVER_REPLY_35,
          MSG_DRIVER_REPLY_37, MSG_ISO_ACK, MSG_DRIVER_REPLY_62}) {
        handlerTable[type] = &ProtocolHandler::forwardToClientDriver;
    }
    handlerTable[MSG_DEVICE_UNBIND_ACK] = &ProtocolHandler::handleDeviceUnbindAck;
    handlerTable[MSG_DEVICE_INFO] = &ProtocolHandler::handleDeviceInfoMsg;
    handlerTable[MSG_SERVER_NOTICE] = &ProtocolHandler::handleServerNotice;
    handlerTable[MSG_DEVICE_BIND_ACK] = &ProtocolHandler::handleDeviceBindAck;
    handlerTable[MSG_SERVER_CONFIG_CHANGE] = &ProtocolHandler::handleServerConfigChange;
    handlerTable[MSG_SERVER_MESSAGE] = &ProtocolHandler::handleServerMessage;
    handlerTable[MSG_POWER_PORT_ACK] = &ProtocolHandler::handlePowerPortAck;
    handlerTable[MSG_START_SERVER_ADMIN] = &ProtocolHandler::handleStartServerAdmin;
    handlerTable[MSG_REMOTE_EXEC_RESPONSE] = &ProtocolHandler::handleRemoteExecResponse;
    handlerTable[MSG_DEVICE_PASSWORD_ACK] = &ProtocolHandler::handleDevicePasswordAck;
    handlerTable[MSG_GROUP_INFO] = &ProtocolHandler::handleGroupInfoMsg;
    handlerTable[MSG_GROUP_BIND_ACK] = &ProtocolHandler::handleGroupBindAck;
    handlerTable[MSG_GROUP_UNBIND_ACK] = &ProtocolHandler::handleGroupUnbindAck;
    handlerTable[MSG_ISO_ACK_COMPACT] = &ProtocolHandler::handleIsoAckCompact;
}

void ProtocolHandler::bindEvents() {
    hubMessages.requests.bindTo(bindings);
}

void ProtocolHandler::unbindEvents() {
    bindings.unbindAll();
}

void ProtocolHandler::queueRxMsg(ProtocolMsgPtr msg) {
    if (!msg) {
        stopMarked = true;
        wakeWaiters();
    }
    std::lock_guard<std::mutex> lock(rxMutex);
    if (running) {
        if (msg)
            rxQueuedBytes += msgSize(msg.get());
        rxQueue.push_back(std::move(msg));
        rxCondition.notify_one();
    }
    // Else no thread takes it: it goes at once.
}

bool ProtocolHandler::stopWaiting() const {
    return stopMarked || connection->isStopping();
}

bool ProtocolHandler::isForDriver(const ProtocolMsg* msg) const {
    const MsgHandler handler = handlerTable[msgType(msg)];
    return handler == &ProtocolHandler::forwardToClientDriver ||
           handler == &ProtocolHandler::handleIsoAckCompact;
}

void ProtocolHandler::wakeWaiters() {
    { std::lock_guard<std::mutex> lock(rxMutex); }
    rxRoom.notify_all();
    wakeBusWaiters();
}

void ProtocolHandler::dispatchOrQueueRxMsg(ProtocolMsgPtr msg) {
    const bool forDriver =
        msg && handlerTable[msgType(msg.get())] == &ProtocolHandler::forwardToClientDriver;
    {
        std::unique_lock<std::mutex> lock(rxMutex);
        if (!running)
            return;  // no thread takes it: it goes at once
        if (!forDriver || dispatching || !rxQueue.empty()) {
            const uint64_t size = msg ? msgSize(msg.get()) : 0;
            if (!rxQueue.empty() && rxQueueFull(rxQueue.size(), rxQueuedBytes, size)) {
                // Nothing more is read from the hub until the receive
                // thread has made room.
                readerWaiting = true;
                readerNeeds = size;
                // The hub is not silent meanwhile: the client is slow.
                if (connection)
                    connection->noteReaderHeld(true);
                rxRoom.wait(lock, [this, size] {
                    return rxQueueHasRoom(rxQueue.size(), rxQueuedBytes, size) || stopWaiting();
                });
                if (connection)
                    connection->noteReaderHeld(false);
                readerWaiting = false;
            }
            rxQueuedBytes += size;
            rxQueue.push_back(std::move(msg));
            // A message being handled: the receive thread goes on with the
            // queue, or this thread wakes it once done.
            if (!dispatching)
                rxCondition.notify_one();
            return;
        }
        dispatching = true;
    }
    forwardToClientDriver(std::move(msg));
    bool queued;
    {
        std::lock_guard<std::mutex> lock(rxMutex);
        dispatching = false;
        queued = !rxQueue.empty();
    }
    // The receive thread waits only for queued messages.
    if (queued)
        rxCondition.notify_one();
}

void ProtocolHandler::joinRxThread() {
    stopMarked = true;
    wakeWaiters();
    rxThread.join();
}

void ProtocolHandler::rxThreadRoutine() {
    for (;;) {
        ProtocolMsgPtr msg;
        bool wakeReader = false;
        {
            std::unique_lock<std::mutex> lock(rxMutex);
            rxCondition.wait(lock, [this] { return !rxQueue.empty() && !dispatching; });
            msg = std::move(rxQueue.front());
            rxQueue.pop_front();
            if (msg)
                rxQueuedBytes -= msgSize(msg.get());
            dispatching = msg != nullptr;
            wakeReader =
                readerWaiting && rxQueueHasRoom(rxQueue.size(), rxQueuedBytes, readerNeeds);
        }
        if (wakeReader)
            rxRoom.notify_one();
        if (!msg)
            return;
        // What goes to the bus waits until the bus has room for it. A
        // package or an answer goes there whole: room for all of it is
        // reserved until it is posted.
        if (isForDriver(msg.get())) {
            dispatch(std::move(msg));
        } else {
            const BusRoom room([this] { return stopWaiting(); }, busRoomFor(msg.get()));
            dispatch(std::move(msg));
        }
        std::lock_guard<std::mutex> lock(rxMutex);
        dispatching = false;
    }
}

size_t ProtocolHandler::busRoomFor(const ProtocolMsg* msg) {
    const uint8_t type = msgType(msg);
    if (type != MSG_START_SERVER_ADMIN && type != MSG_REMOTE_EXEC_RESPONSE)
        return 0;
    return static_cast<size_t>(msgSize(msg)) + bus_detail::kMessageCharge;
}

void ProtocolHandler::dispatch(ProtocolMsgPtr msg) {
    const uint8_t type = msgType(msg.get());
    if (const MsgHandler handler = handlerTable[type]) {
        (this->*handler)(std::move(msg));
        return;
    }
    // Dropped here, with its line (a few a minute: a hub can send such
    // messages without end).
    logHubLine(HubLineKind::Record, connection ? connection->lineSource() : HubLineSource{},
               wxLOG_Error,
               wxString::Format("(RProtocolHandler) no handler function for msg %d",
                                static_cast<int>(type)));
}

void ProtocolHandler::forwardToClientDriver(ProtocolMsgPtr msg) {
    // Without a driver the reply has nobody to go to: dropped, unlogged.
    if (ClientDriver* driver = clientDriverRef ? clientDriverRef->load() : nullptr)
        driver->driverTxPut(std::move(msg), connection->connectionId);
}

void ProtocolHandler::handleIsoAckCompact(ProtocolMsgPtr msg) {
    bool wellFormed = true;
    msg = relayIsoAckCompact(std::move(msg), &wellFormed);
    // Isochronous traffic runs at a thousand messages a second: a hub that
    // gets them wrong must not flood the log.
    if (!wellFormed) {
        logHubLine(HubLineKind::Record, connection->lineSource(), wxLOG_Debug,
                   wxString::Format("Connection %u: malformed compact isochronous "
                                    "acknowledgement answered with an error",
                                    static_cast<unsigned>(connection->connectionId)));
    }
    if (msg)
        forwardToClientDriver(std::move(msg));
}
