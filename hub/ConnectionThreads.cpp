// The three threads of a link that is up: the writer (the only sender), the
// reader (the only receiver, which keeps the login reply, ping replies and
// time requests for itself) and the keep-alive thread, which pings the hub
// and asks for the connection to be closed once the link has died.

#include <wx/log.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <utility>

#include "core/AdminGate.h"
#include "core/Application.h"
#include "core/ConfigKeys.h"
#include "core/HubLineSource.h"
#include "core/HubMemory.h"
#include "core/payloads/ConnectionLatencyStatisticPayload.h"
#include "core/records/OwnedText.h"
#include "hub/Connection.h"
#include "hub/EarlyIsoAck.h"
#include "hub/GrowableBuffer.h"
#include "hub/IsoAckTimer.h"
#include "hub/MessagePace.h"
#include "hub/ProtocolHandler.h"
#include "hub/Transport.h"

namespace {

constexpr int64_t NS_PER_SECOND = 1000000000;
constexpr auto PING_STEP = std::chrono::milliseconds(100);

int64_t secondsOf(int64_t ns) {
    return ns / NS_PER_SECOND;
}

uint64_t queueCharge(const ProtocolMsg* msg) {
    return msgSize(msg) + Connection::kQueuedMsgOverhead;
}

// What all connections' send queues hold together.
std::atomic<uint64_t> allQueuedBytes{0};

}  // namespace

void Connection::addQueued(uint64_t charge) {
    queuedBytes += charge;
    allQueuedBytes += charge;
}

void Connection::removeQueued(uint64_t charge) {
    queuedBytes -= charge;
    allQueuedBytes -= charge;
}

bool Connection::queueHasRoomFor(uint64_t charge) const {
    if (queuedBytes + charge > kSendQueueBytes)
        return false;
    // Past its floor a queue shares the bound of all queues: hubs that read
    // too little cannot hold more than that together, and each other hub
    // still has its floor for its pings and requests.
    return queuedBytes + charge <= kSendQueueFloorBytes ||
           allQueuedBytes.load() + charge <= kAllSendQueuesBytes;
}

void Connection::queueMsg(ProtocolMsgPtr msg) {
    uint64_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        // Once the writer has ended nobody sends any more: the message goes
        // at once, so a hub that keeps talking does not make the queue grow.
        if (writerDone)
            return;
        const uint64_t charge = msg ? queueCharge(msg.get()) : 0;
        if (!msg || sendQueue.empty() || queueHasRoomFor(charge)) {
            addQueued(charge);
            sendQueue.push_back(std::move(msg));
            sendCondition.notify_one();
            return;
        }
        // The hub takes in less than it is sent (a time request answered
        // faster than the hub reads the answers, or nothing read at all).
        // The keep-alive thread drops a hub that reads nothing; meanwhile
        // what does not fit is dropped.
        ++refusedMsgs;
        if (refusalLogged)
            return;
        refusalLogged = true;
        waiting = queuedBytes;
    }
    logLine(HubLineKind::ConnectionError, wxLOG_Warning,
            wxString::Format("Connection %u: the hub reads too little, messages to it are "
                             "dropped while %llu bytes wait to be sent",
                             static_cast<unsigned>(connectionId),
                             static_cast<unsigned long long>(waiting)));
}

void Connection::sendOrQueueMsg(ProtocolMsgPtr msg) {
    {
        std::unique_lock<std::mutex> lock(sendMutex);
        if (writerDone)
            return;  // nobody sends any more: the message goes at once
        const uint64_t charge = msg ? queueCharge(msg.get()) : 0;
        if (msg && !sendQueue.empty() && queuedBytes + charge > kDeviceTrafficQueueBytes &&
            !waitForDeviceRoom(lock, charge)) {
            return;
        }
        if (!msg || state != ConnectionPhase::LoggedIn || !writerStarted || earlyIsoAcks ||
            sending || sendFailed || !sendQueue.empty()) {
            addQueued(charge);
            sendQueue.push_back(std::move(msg));
            // Whoever sends now goes on with the queue (the writer) or
            // wakes the writer for it (a caller).
            if (!sending)
                sendCondition.notify_one();
            return;
        }
        sending = true;
        ++directSenders;
    }
    const bool sent = transport->sendMsg(std::move(msg), frameBuffer);
    bool wake;
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        sending = false;
        --directSenders;
        // The writer ends the link as after a send of its own that failed.
        if (sent)
            ++sendsDone;
        else
            sendFailed = true;
        // Only when someone waits for this: waking the writer for nothing
        // would cost the thread switch this send saved.
        wake = !sent || !sendQueue.empty() || stopping;
        if (!sent && roomWaiters > 0)
            roomCondition.notify_all();
    }
    if (wake)
        sendCondition.notify_all();
}

Connection::SendProgress Connection::sendProgress() const {
    return SendProgress{sendsDone, transport->bytesAcknowledged()};
}

bool Connection::waitForDeviceRoom(std::unique_lock<std::mutex>& lock, uint64_t charge) {
    const auto ready = [&] {
        return writerDone || sendFailed || stopping || sendQueue.empty() ||
               queuedBytes + charge <= kDeviceTrafficQueueBytes;
    };
    // The keep-alive thread drops a hub that takes nothing in after at most
    // its limit and two periods; this bound only holds should that fail.
    const auto bound = std::chrono::seconds(
        std::max<int64_t>(1, int64_t(notReadingTimeout) + 4 * int64_t(keepAlivePeriod)));
    ++roomWaiters;
    SendProgress seen = sendProgress();
    int64_t heldSeen = readerHeldNs(nowNs());
    bool gaveUp = false;
    while (!roomCondition.wait_for(lock, bound, ready)) {
        const SendProgress now = sendProgress();
        // While the client holds the hub's writes back, the hub may wait
        // for them to go before it reads again.
        const int64_t heldNow = readerHeldNs(nowNs());
        if (now == seen && heldNow == heldSeen) {
            gaveUp = true;
            break;
        }
        seen = now;
        heldSeen = heldNow;
    }
    --roomWaiters;
    if (!gaveUp)
        return !(writerDone || sendFailed || stopping);
    // As after a failed send: the writer ends the link.
    sendFailed = true;
    const uint64_t waiting = queuedBytes;
    lock.unlock();
    sendCondition.notify_all();
    roomCondition.notify_all();
    reportHubNotReading(bound.count(), waiting);
    transport->close();
    lock.lock();
    return false;
}

void Connection::queueNewMsg(ProtocolMsgPtr msg) {
    // A message that could not be made must not pass for the stop request.
    if (msg)
        queueMsg(std::move(msg));
}

void Connection::writerThreadRoutine() {
    const bool optimize = readSetting(application, config::kOptimizeIsoOut);
    if (optimize) {
        isoAckTimer =
            std::make_unique<IsoAckTimer>(clientDriverRef, connectionId, IsoAckTimer::kDelay,
                                          threads.slot(ConnectionThread::IsoAck), lineSource());
    }
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        earlyIsoAcks = optimize;
        writerStarted = true;
    }
    bool failed = false;
    for (;;) {
        ProtocolMsgPtr msg;
        {
            std::unique_lock<std::mutex> lock(sendMutex);
            sendCondition.wait(lock,
                               [this] { return sendFailed || (!sendQueue.empty() && !sending); });
            if (sendFailed) {
                failed = true;
                break;
            }
            msg = std::move(sendQueue.front());
            sendQueue.pop_front();
            // From here on the writer holds the frame buffer; the stop
            // request keeps it, so no caller sends after it.
            sending = true;
            if (msg) {
                removeQueued(queueCharge(msg.get()));
                if (roomWaiters > 0)
                    roomCondition.notify_all();
            }
        }
        if (!msg)
            break;
        // Built before sending: the send frees the request.
        ProtocolMsgPtr earlyAck = optimize ? buildEarlyIsoAck(msg.get()) : nullptr;
        if (!transport->sendMsg(std::move(msg), frameBuffer)) {
            failed = true;
            break;
        }
        if (earlyAck)
            isoAckTimer->schedule(std::move(earlyAck));
        std::lock_guard<std::mutex> lock(sendMutex);
        sending = false;
        ++sendsDone;
    }
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        writerDone = true;
        // Nobody else sends any more: the writer holds the buffer, or a
        // caller's failed send ended it.
        frameBuffer.release();
        sendQueue.clear();
        removeQueued(queuedBytes);
    }
    // Device threads waiting for room give up their messages.
    roomCondition.notify_all();
    // A link nobody can send on is dead: shutting it down ends the reader,
    // and the keep-alive thread then closes the connection.
    if (failed)
        transport->close();
}

void Connection::readerThreadRoutine() {
    while (!stopping) {
        ProtocolMsgPtr msg = transport->readMsg();
        if (!msg)
            break;
        switch (msgType(msg.get())) {
            case MSG_TIME_REQUEST:
                answerTimeRequest(std::move(msg));
                break;
            case MSG_PING_REPLY:
                // Each reply posts a sample. One that answers a ping of ours
                // posts it at once, as the client asked for it (one a
                // keep-alive period): the link's replies behind it do not
                // wait for the bus. One nobody asked for waits for room on
                // the bus first, so a hub sending them unasked is read no
                // faster than the bus takes them.
                if (!takeAwaitedPing()) {
                    noteReaderHeld(true);
                    waitForBusRoom([this] { return stopping.load(); });
                    noteReaderHeld(false);
                }
                handlePingReply(std::move(msg));
                break;
            case MSG_LOGIN_REPLY:
                handleLoginReply(std::move(msg));
                break;
            default:
                protocolHandler->dispatchOrQueueRxMsg(std::move(msg));
                break;
        }
    }
    readerDone = true;
}

void Connection::answerTimeRequest(ProtocolMsgPtr request) {
    request.reset();
    ProtocolMsgPtr reply = newProtocolMsg(MSG_TIME_REPLY, 4);
    if (!reply)
        return;
    setMsgU32(reply.get(), PROTOCOL_HEADER_SIZE, static_cast<uint32_t>(std::time(nullptr)));
    queueMsg(std::move(reply));
}

void Connection::handlePingReply(ProtocolMsgPtr reply) {
    reply.reset();
    const int64_t now = nowNs();
    lastReceived = now;
    ConnectionLatencyStatisticPayload statistic;
    statistic.connectionId = connectionId;
    statistic.latency = static_cast<float>(static_cast<double>(now - lastPingSent) / 1000000.0);
    statistic.connectionName = getServerName();
    postMessage(EVT_CONNECTION_LATENCY_STATISTIC, statistic);
}

bool Connection::waitForNextPing() {
    std::unique_lock<std::mutex> lock(wakeMutex);
    do {
        if (wakeCondition.wait_for(lock, PING_STEP, [this] { return pingStop.load(); }))
            return false;
    } while (secondsOf(nowNs()) - secondsOf(lastPingSent) < keepAlivePeriod);
    return true;
}

bool Connection::closeIfLoginOverdue() {
    if (state != ConnectionPhase::Connected ||
        nowNs() - loginSentAt < int64_t(loginTimeout) * NS_PER_SECOND)
        return false;
    std::lock_guard<std::mutex> lock(stateMutex);
    if (state != ConnectionPhase::Connected || stopping)
        return false;  // the reply came meanwhile, or the connection is closing
    loginExpired = true;
    transport->close();
    closeOnConnectError(wxString::Format("Hub %s:%u did not answer the login within %d seconds",
                                         transport->getHost(), transport->getPort(), loginTimeout));
    return true;
}

void Connection::serverPingThreadRoutine() {
    // pingStop is cleared by reset, never here: a teardown may already have
    // set it before this thread ran.
    while (!pingStop) {
        lastPingSent = nowNs();
        ++pingsAwaited;
        queueNewMsg(newProtocolMsg(MSG_PING, 0));
        // Stopped by the teardown: the close is under way already.
        if (!waitForNextPing())
            return;
        if (readerDone) {
            // The teardown marks the stop before it closes the link, so a
            // reader it ended is never reported as a lost link.
            if (!pingStop)
                postCloseRequest();
            return;
        }
        if (closeIfLoginOverdue())
            return;
        if (closeIfHubStoppedReading())
            return;
        if (closeIfMessageOverdue())
            return;
        // What a flood left behind goes back to the system.
        hub_memory::trimIfDue();
        const int64_t now = nowNs();
        if (hubSilent(now)) {
            const int64_t silent = secondsOf(now) - secondsOf(lastReceived);
            // A refused login expects the hub to go quiet: no warning then.
            if (clientError == ClientError::None && serverError == ServerError::None) {
                logLine(
                    HubLineKind::ConnectionError, wxLOG_Warning,
                    wxString::Format("Server keepalive timeout, shutting down connection "
                                     "%u... (%d, %d) %d/%d",
                                     static_cast<unsigned>(connectionId),
                                     static_cast<int>(secondsOf(now) - secondsOf(lastPingSent)),
                                     static_cast<int>(silent), keepAlivePeriod, keepAliveTimeout));
            }
            postCloseRequest();
            return;
        }
    }
}

bool Connection::closeIfHubStoppedReading() {
    bool waiting;
    uint64_t waitingBytes;
    SendProgress progress;
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        waiting = sending || !sendQueue.empty();
        waitingBytes = queuedBytes;
        progress = sendProgress();
    }
    const int64_t now = nowNs();
    const int64_t held = readerHeldNs(now);
    const bool moved = !(progress == watchedProgress);
    watchedProgress = progress;
    if (!waiting) {
        stalledSince = 0;
        return false;
    }
    // Seen stalled from this look on: the hub is never dropped early, at
    // the cost of up to a period late.
    if (moved || stalledSince == 0) {
        stalledSince = now;
        heldWhenStalled = held;
        return false;
    }
    // Time the client held the hub's writes back is not the hub's: a hub
    // that cannot write may stop reading until it can.
    const int64_t stalled = secondsOf(now - stalledSince - (held - heldWhenStalled));
    if (stalled < notReadingTimeout)
        return false;
    reportHubNotReading(stalled, waitingBytes);
    postCloseRequest();
    return true;
}

bool Connection::closeIfMessageOverdue() {
    const std::optional<MessagePace::Overdue> overdue =
        transport->pace().overdue(nowNs(), keepAliveTimeout);
    if (!overdue)
        return false;
    logLine(
        HubLineKind::ConnectionError, wxLOG_Warning,
        wxString::Format(
            "Hub keeps a message waiting, shutting down connection %u... (%llu of "
            "%llu bytes came, the last %u-byte part not within %lld s: less than "
            "%llu bytes a second) %d/%d",
            static_cast<unsigned>(connectionId), static_cast<unsigned long long>(overdue->received),
            static_cast<unsigned long long>(overdue->bytes),
            static_cast<unsigned>(MessagePace::kPartBytes),
            static_cast<long long>(secondsOf(overdue->waitedNs)),
            static_cast<unsigned long long>(MessagePace::floorBytesPerSecond(keepAliveTimeout)),
            keepAlivePeriod, keepAliveTimeout));
    // The message's room goes back now: the reader ends on the closed link,
    // whenever the main thread takes the close request.
    transport->close();
    postCloseRequest();
    return true;
}

bool Connection::hubSilent(int64_t now) const {
    // While the reader waits for room of the client's own, nothing is read:
    // the hub may well be talking.
    if (readerHolds.load() > 0)
        return false;
    return secondsOf(now) - secondsOf(lastReceived) >= keepAliveTimeout;
}

HubLineSource Connection::lineSource() const {
    return HubLineSource{connectionId, hubLineName(getServerName(), getHost(), getPort()),
                         hubLineAddress(getHost(), getPort())};
}

void Connection::noteReceived() {
    lastReceived = nowNs();
}

void Connection::noteReaderHeld(bool held) {
    const int64_t now = nowNs();
    std::lock_guard<std::mutex> lock(holdMutex);
    if (held) {
        if (readerHolds.load() == 0)
            readerHoldBegan = now;
        ++readerHolds;
        return;
    }
    // The silence is counted afresh from the end of the wait.
    lastReceived = now;
    if (readerHolds.load() == 1)
        readerHeldEndedNs += now - readerHoldBegan;
    --readerHolds;
}

int64_t Connection::readerHeldNs(int64_t now) const {
    std::lock_guard<std::mutex> lock(holdMutex);
    if (readerHolds.load() == 0)
        return readerHeldEndedNs;
    return readerHeldEndedNs + std::max<int64_t>(0, now - readerHoldBegan);
}

bool Connection::takeAwaitedPing() {
    int64_t awaited = pingsAwaited.load();
    while (awaited > 0 && !pingsAwaited.compare_exchange_weak(awaited, awaited - 1)) {
    }
    return awaited > 0;
}

bool Connection::takesMessage(uint8_t type) {
    if (type == MSG_START_SERVER_ADMIN) {
        if (admin_gate::packageWanted())
            return true;
        if (admin_gate::runOpen())
            admin_gate::logIgnoredPackage(lineSource(), getServerName());
        return false;
    }
    if (type == MSG_REMOTE_EXEC_RESPONSE) {
        if (admin_gate::answerWanted(connectionId))
            return true;
        if (admin_gate::answersFrom() >= 0)
            admin_gate::logAnswerFromAnotherHub(lineSource());
        return false;
    }
    return true;
}

void Connection::reportHubNotReading(int64_t seconds, uint64_t waitingBytes) {
    if (notReadingReported.exchange(true))
        return;
    uint64_t refused;
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        refused = refusedMsgs;
    }
    logLine(HubLineKind::ConnectionError, wxLOG_Warning,
            wxString::Format("Hub stopped reading, shutting down connection %u... (nothing sent "
                             "for %lld s, %llu bytes waiting, %llu messages dropped) %d/%d",
                             static_cast<unsigned>(connectionId), static_cast<long long>(seconds),
                             static_cast<unsigned long long>(waitingBytes),
                             static_cast<unsigned long long>(refused), keepAlivePeriod,
                             keepAliveTimeout));
}
