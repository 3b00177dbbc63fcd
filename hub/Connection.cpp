/*
 * Runs one hub connection from connect to end. When the transport starts closed, a connect thread
 * connects and optionally secures it; then startConnection starts the writer, reader and
 * keep-alive threads and queues the login. handleLoginReply checks the hub's compatibility, its
 * certificate and duplicate connections, then moves the state to LoggedIn or Closing. A close
 * request from the bus starts a teardown thread that stops and joins every thread exactly once and
 * reports Ended. Each change reaches the GUI as a ConnectionEvent built by postConnectionEvent.
 * stateMutex orders the connect, login and end steps, and identityMutex guards the hub's identity.
 */
#include "hub/Connection.h"

#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>
#include <string>
#include <utility>

#include "core/Application.h"
#include "core/ConfigKeys.h"
#include "core/ConnectionErrorText.h"
#include "core/ControlCharacters.h"
#include "core/HubMemory.h"
#include "core/LocalClock.h"
#include "core/LogHubLine.h"
#include "core/ParseHostPort.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/OwnedText.h"
#include "core/records/ServerConfigChangedEvent.h"
#include "hub/ConnectionRegistry.h"
#include "hub/IsoAckTimer.h"
#include "hub/ProtocolHandler.h"
#include "hub/Transport.h"

namespace {

constexpr char SUPPORT_PAGE[] = "https://www.varnexa.example/support";

}  // namespace

Connection::Connection(std::unique_ptr<Transport> hubTransport, Application* application,
                       uint16_t connectionId, std::atomic<ClientDriver*>* clientDriverRef,
                       ConnectionRegistry* registry, std::shared_ptr<ThreadBudget> threads)
    : connectionId(connectionId),
      application(application),
      clientDriverRef(clientDriverRef),
      registry(registry),
      threads(threads),
      transport(std::move(hubTransport)) {
    // The transport gets its back-pointer before any thread can use it.
    transport->setConnection(this);
    // Timeouts and state are set before events are bound and threads start, since both read them.
    reset();
    bindEvents();
    protocolHandler = std::make_unique<ProtocolHandler>(this, clientDriverRef);
    // An open transport skips the connect thread and starts the link at once, under stateMutex as
    // connectThreadRoutine would.
    if (transport->isClosed()) {
        if (!startThread(connectThread, ConnectionThread::Connect,
                         [this] { connectThreadRoutine(); })) {
            // Without its connect thread the connection ends like a failed connect.
            std::lock_guard<std::mutex> lock(stateMutex);
            closeOnConnectError("The hub connection could not be started");
        }
    } else {
        std::lock_guard<std::mutex> lock(stateMutex);
        startConnection();
    }
}

// If a teardown thread ran, it already unbound events and stopped everything. Otherwise the
// destructor does both here.
Connection::~Connection() {
    if (teardownThread.joinable()) {
        teardownThread.join();
    } else {
        unbindEvents();
        stopAndJoinAll();
    }
    // What is still queued (a link whose writer never ran) goes with the
    // connection, and leaves the bound of all queues.
    std::lock_guard<std::mutex> lock(sendMutex);
    removeQueued(queuedBytes);
}

void Connection::reset() {
    state = ConnectionPhase::Waiting;
    stopping = false;
    pingStop = false;
    readerDone = false;
    writerDone = false;
    lastReceived = nowNs();
    connectedTime = 0;
    serverMajor = 0;
    serverMinor = 0;
    serverRevision = 0;
    keepAlivePeriod = readSetting(application, config::kKeepAlivePeriod);
    keepAliveTimeout = readSetting(application, config::kKeepAliveTimeout);
    // The login timeout falls back to the keep-alive timeout when it is unset or not positive.
    loginTimeout = application ? application->configReadInt(config::kLoginTimeout, keepAliveTimeout)
                               : keepAliveTimeout;
    if (loginTimeout <= 0)
        loginTimeout = keepAliveTimeout;
    // The not-reading timeout is never shorter than the keep-alive timeout: settings of 5 and 30
    // give 30.
    notReadingTimeout =
        std::max(readSetting(application, config::kNotReadingTimeout), keepAliveTimeout);
    loginExpired = false;
}

void Connection::bindEvents() {
    bindings.bind(EVT_CLOSE_CONNECTION, &Connection::onCloseConnection, this);
    bindings.bind(EVT_SERVER_CONFIG_CHANGED, &Connection::onServerConfigChanged, this);
}

void Connection::unbindEvents() {
    bindings.unbindAll();
    if (protocolHandler)
        protocolHandler->unbindEvents();
}

// Time since Clock's epoch, in nanoseconds; lastReceived and loginSentAt hold values from here.
int64_t Connection::nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// --- Connecting ---

void Connection::connectThreadRoutine() {
    // stateMutex is held across the blocking connect and handshake. stopAndJoinAll closes the
    // transport without taking this mutex, and that close is what ends them.
    std::lock_guard<std::mutex> lock(stateMutex);
    const wxString host = transport->getHost();
    const uint32_t port = transport->getPort();
    // A hidden hub still gets its Connecting report, so the record appears before the connection
    // closes as an error.
    if (registry && registry->isHubHidden(host, port, true))
        clientError = errorValue(ClientError::HiddenHub);
    state = ConnectionPhase::Connecting;
    postConnectionEvent();
    if (clientError == ClientError::HiddenHub) {
        closeOnConnectError(wxString::Format("Hub %s:%u is hidden", host, port));
        return;
    }
    const Status connected = transport->connect();
    if (!connected) {
        // The transport can itself find the hub hidden during connect; that case is reported the
        // same way.
        if (transport->isHiddenHub())
            clientError = errorValue(ClientError::HiddenHub);
        closeOnConnectError(connected.error());
        return;
    }
    if (transport->isSecure()) {
        const Status secured = transport->upgradeToSecure();
        if (!secured) {
            closeOnConnectError(secured.error());
            return;
        }
    }
    startConnection();
}

void Connection::startConnection() {
    // A close request already taken: the teardown ends the connection.
    if (stopping)
        return;
    connectedTime = localClockNow();
    // The keep-alive watch starts with the link, not with the object: a
    // slow connect or handshake is no silence of the hub.
    lastReceived = nowNs();
    state = ConnectionPhase::Connected;
    logLine(HubLineKind::Connection, wxLOG_Message,
            wxString::Format("%s:%d connected as connection %u %s", transport->getHost(),
                             static_cast<int>(transport->getPort()),
                             static_cast<unsigned>(connectionId),
                             transport->isSecure() ? "(secure)" : ""));
    postConnectionEvent();
    startThread(writerThread, ConnectionThread::Writer, [this] { writerThreadRoutine(); });
    // If the reader thread cannot start, the connection is marked as done reading, so the
    // keep-alive thread sees a dead link.
    if (!startThread(readerThread, ConnectionThread::Reader, [this] { readerThreadRoutine(); }))
        readerDone = true;  // the keep-alive thread then closes the connection
    // The login's send time is recorded before the login is queued, so the login timeout counts
    // from this point.
    loginSentAt = nowNs();
    queueNewMsg(buildLoginMsg());
    if (!startThread(keepAliveThread, ConnectionThread::KeepAlive,
                     [this] { serverPingThreadRoutine(); })) {
        // Nothing would notice the end of the link: close now.
        postCloseRequest();
    }
}

void Connection::closeOnConnectError(const wxString& text, const char* file, int line,
                                     const char* function) {
    // The error mark is set before the stopping check, so the final report still shows the error
    // during a teardown.
    errorMark = true;
    // The text may hold the hub's name: it is data, never a format.
    logLine(HubLineKind::ConnectionError, wxLOG_Message, text, file, line, function);
    if (stopping)
        return;  // the teardown is on its way already
    // The close waits a configured delay, with a negative delay counting as zero. If no thread can
    // be had for the wait, the close request is posted at once.
    const long delayMs = readSetting(application, config::kConnectErrorCloseDelayMs);
    if (!startThread(delayedCloseThread, ConnectionThread::DelayedClose,
                     [this, delayMs] { delayedCloseThreadRoutine(delayMs); })) {
        postCloseRequest();
    }
}

void Connection::delayedCloseThreadRoutine(long delayMs) {
    std::unique_lock<std::mutex> lock(wakeMutex);
    // The wait ends early with true when a teardown sets stopping; then no close is posted,
    // because one is already under way.
    if (wakeCondition.wait_for(lock, std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs),
                               [this] { return stopping.load(); })) {
        return;
    }
    lock.unlock();
    postCloseRequest();
}

void Connection::postCloseRequest() {
    // The close goes through the bus, so onCloseConnection handles it on the main thread like any
    // other close request.
    postMessageInt(EVT_CLOSE_CONNECTION, connectionId);
}

ProtocolMsgPtr Connection::buildLoginMsg() {
    const wxString clientId = readSetting(application, config::kClientId);
    std::lock_guard<std::mutex> lock(loginMutex);
    return ::buildLoginMsg(clientId, wxGetHostName());
}

// --- Logging in (reader thread) ---

void Connection::handleLoginReply(ProtocolMsgPtr owned) {
    const ProtocolMsg* reply = owned.get();
    std::lock_guard<std::mutex> lock(stateMutex);
    // A reply that arrives after a stop, after the end, or after the login timed out is ignored.
    if (stopping || state == ConnectionPhase::Ended || loginExpired)
        return;
    bindToProtocolHandler(reply);
    // bindToProtocolHandler may have refused the login and moved to Closing.
    if (state == ConnectionPhase::Ended || state == ConnectionPhase::Closing)
        return;
    // When the hub reports an error of its own, the state becomes Closing and the transport is
    // closed, with no login-complete message.
    state = serverError != ServerError::None ? ConnectionPhase::Closing : ConnectionPhase::LoggedIn;
    postConnectionEvent();
    if (serverError != ServerError::None) {
        transport->close();
        return;
    }
    logLine(
        HubLineKind::Connection, wxLOG_Message,
        wxString::Format("Connection %u logged in to hub %s", static_cast<unsigned>(connectionId),
                         replaceControlCharacters(getServerSerial())));
    queueNewMsg(newProtocolMsg(MSG_LOGIN_COMPLETE, 0));
}

void Connection::bindToProtocolHandler(const ProtocolMsg* reply) {
    HubIdentity read;
    {
        std::lock_guard<std::mutex> lock(identityMutex);
        // The known server name is seeded so that a reply with an empty name leaves it as it is.
        read.serverName = identity.serverName;  // kept when the reply leaves it empty
    }
    if (!readLoginReply(reply, &read)) {
        logLine(
            HubLineKind::ConnectionError, wxLOG_Error,
            wxString::Format("This Manager is not compatible with the Hub at %s. Please visit %s",
                             transport->getConnectionIpAsString(), SUPPORT_PAGE));
        clientError = errorValue(ClientError::IncompatibleHub);
        refuseLogin();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(identityMutex);
        identity = read;
    }
    serverMajor = read.serverMajor;
    serverMinor = read.serverMinor;
    serverRevision = read.serverRevision;
    serverError = read.serverError;

    const wxString printableSerial = replaceControlCharacters(read.serverSerial);
    // The certificate is checked against the raw serial; the printable copy is only used in log
    // text.
    const Status certificate = transport->checkPeerCert(read.serverSerial);
    if (!certificate) {
        logLine(HubLineKind::ConnectionError, wxLOG_Message,
                wxString::Format("Invalid certificate provided by server %s. (%s)", printableSerial,
                                 certificate.error()));
        clientError = errorValue(ClientError::HubCertificateRefused);
        refuseLogin();
        return;
    }
    // A hub that refuses the login itself claims no identity here, so it
    // never stands in the way of another connection to that hub.
    if (read.serverError == ServerError::None && registry &&
        registry->isDuplicate(read.serverSerial, connectionId)) {
        clientError = errorValue(ClientError::DuplicateConnection);
        logLine(HubLineKind::ConnectionError, wxLOG_Message,
                wxString::Format("Duplicate connection %d to %s, closing.",
                                 static_cast<int>(connectionId), printableSerial));
        refuseLogin();
    }
}

void Connection::refuseLogin() {
    state = ConnectionPhase::Closing;
    postConnectionEvent();
    transport->close();
}

// --- Bus requests (main thread) ---

void Connection::onCloseConnection(wxThreadEvent& event) {
    // Every connection sees every close request.
    event.Skip();
    const int id = event.GetInt();
    // An id of -1 closes every connection.
    if (id != -1 && id != connectionId)
        return;
    // Only the first request starts a teardown; later ones return here.
    if (closing.exchange(true))
        return;
    // Events are unbound first, so no further bus event reaches a connection that is being torn
    // down.
    unbindEvents();
    if (!startThread(teardownThread, ConnectionThread::Teardown,
                     [this] { teardownThreadRoutine(); })) {
        // Its slot is its own, so only the system refuses it a thread. The
        // ending must still be reported; it then runs here.
        teardownThreadRoutine();
    }
}

void Connection::onServerConfigChanged(wxThreadEvent& event) {
    event.Skip();
    ServerConfigChangedEvent change;
    if (!readPayload(event, &change) || change.connectionId != connectionId)
        return;
    {
        std::lock_guard<std::mutex> lock(identityMutex);
        identity.serverName = ownedText(change.serverName);
        identity.wayspotAvailable = change.wayspotAvailable;
        identity.wayspotEnabled = change.wayspotEnabled;
        identity.wayspotId = change.wayspotId;
    }
    postConnectionEvent();
}

// --- Ending ---

void Connection::teardownThreadRoutine() {
    // Every thread is stopped and joined before Ended is set and reported, so no thread reports
    // after the end.
    stopAndJoinAll();
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        state = ConnectionPhase::Ended;
    }
    // Reported first: whoever reads the line and asks the client then finds
    // the report handled before the question.
    postConnectionEvent();
    logLine(HubLineKind::Connection, wxLOG_Message,
            wxString::Format("Connection %u to %s:%d closed", static_cast<unsigned>(connectionId),
                             transport->getHost(), static_cast<int>(transport->getPort())));
}

void Connection::wakeWaiters() {
    { std::lock_guard<std::mutex> lock(wakeMutex); }
    wakeCondition.notify_all();
    // A reader waiting for room in the hubs' shared memory bound ends.
    hub_memory::wakeWaiters();
    // Device threads waiting for room in the send queue give up their messages.
    { std::lock_guard<std::mutex> lock(sendMutex); }
    roomCondition.notify_all();
}

void Connection::stopAndJoinAll() {
    // Holding this mutex and checking tornDown makes a second call, from the destructor or a
    // second teardown, return at once.
    std::lock_guard<std::mutex> once(teardownMutex);
    if (tornDown)
        return;
    tornDown = true;
    stopping = true;
    pingStop = true;
    wakeWaiters();
    // A reader or receive thread waiting for room on the bus or in the
    // protocol handler's queue goes on to its end.
    if (protocolHandler)
        protocolHandler->wakeWaiters();
    // Wakes a connect, a handshake, a blocked read or write; no lock is held
    // while joining, so a login reply in progress finishes first.
    transport->close();
    // The connect thread is joined first: only it starts the reader, keep-alive and writer
    // threads, so after this join none of them can still be starting.
    connectThread.join();
    // Only the connect thread starts the others, and it has ended.
    readerThread.join();
    keepAliveThread.join();
    if (writerThread.joinable()) {
        // A null message is the writer's end marker; the writer is only given one when it was
        // started.
        queueMsg(nullptr);
        writerThread.join();
    }
    {
        // A driver thread inside a send of its own (which the closed
        // transport ends) still uses the transport.
        std::unique_lock<std::mutex> lock(sendMutex);
        // Waits until no driver thread is still sending through the transport, which is released
        // below.
        sendCondition.wait(lock, [this] { return directSenders == 0; });
    }
    isoAckTimer.reset();
    if (protocolHandler) {
        // A null message ends the handler's receive thread. The handler is destroyed only after
        // that thread has been joined.
        protocolHandler->queueRxMsg(nullptr);
        protocolHandler->joinRxThread();
        protocolHandler.reset();
    }
    // The delayed-close thread was woken by wakeWaiters through stopping, so this join ends
    // promptly.
    delayedCloseThread.join();
    // Transport resources are released last, once no thread can use the transport.
    transport->releaseResources();
}

// --- Reports and queries ---

void Connection::postConnectionEvent() {
    ConnectionEvent event;
    {
        std::lock_guard<std::mutex> lock(identityMutex);
        event.serverName = ownedText(identity.serverName);
        event.interfaceName = ownedText(identity.interfaceName);
        event.modelName = ownedText(identity.modelName);
        event.serverSerial = ownedText(identity.serverSerial);
        event.remoteAdmin = identity.remoteAdmin;
        event.uuid = identity.uuid;
        event.wayspotAvailable = identity.wayspotAvailable;
        event.wayspotEnabled = identity.wayspotEnabled;
        event.wayspotId = identity.wayspotId;
        event.buildstring = ownedText(identity.buildstring);
    }
    event.serverMajor = serverMajor;
    event.serverMinor = serverMinor;
    event.serverRevision = serverRevision;
    event.host = transport->getHost();
    event.port = static_cast<int32_t>(transport->getPort());
    event.error = errorMark;
    event.secure = transport->isSecure();
    event.connectionId = connectionId;
    event.state = stateValue(state.load());
    event.connectedTime = connectedTime;
    // The event takes the first 16 bytes of the transport's id.
    std::copy(transport->getTransportId(), transport->getTransportId() + 16,
              event.transportId.begin());
    event.serverError = serverError;
    event.clientError = clientError;
    event.peer = transport->getConnectionIpAsString();
    // The local name comes from configuration and is keyed by the hub's serial, so it is only
    // looked up once a serial is known.
    if (application && !event.serverSerial.empty()) {
        application->configReadString(hubNameKey(event.serverSerial), &event.localName);
    }
    postMessage(EVT_CONNECTION_CHANGED, event);
}

bool Connection::serialMatches(const wxString& text) const {
    std::lock_guard<std::mutex> lock(identityMutex);
    return identity.serverSerial == text;
}

bool Connection::hostPortMatches(const wxString& host, uint32_t port) const {
    // The host is compared case-insensitively; the port must match exactly.
    return transport->getPort() == port && transport->getHost().IsSameAs(host, false);
}

bool Connection::hostPortTextMatches(const wxString& text) const {
    wxString host;
    uint32_t port = 0;
    // Text that cannot be split into a host and a port never matches.
    return splitHostPortEntry(text, &host, &port) && port == transport->getPort() &&
           transport->getHost().IsSameAs(host, false);
}

std::array<uint8_t, 16> Connection::getUuid() const {
    std::lock_guard<std::mutex> lock(identityMutex);
    return identity.uuid;
}

wxString Connection::getHost() const {
    return transport->getHost();
}

uint32_t Connection::getPort() const {
    return transport->getPort();
}

wxString Connection::getSslPeerInfoString() {
    return transport->getSslPeerInfoString();
}

wxString Connection::getConnectionIpAsString() {
    return transport->getConnectionIpAsString();
}

wxString Connection::getServerName() const {
    std::lock_guard<std::mutex> lock(identityMutex);
    return ownedText(identity.serverName);
}

wxString Connection::getServerSerial() const {
    std::lock_guard<std::mutex> lock(identityMutex);
    return ownedText(identity.serverSerial);
}

wxString Connection::getInterfaceName() const {
    std::lock_guard<std::mutex> lock(identityMutex);
    return ownedText(identity.interfaceName);
}

HubIdentity Connection::getIdentity() const {
    std::lock_guard<std::mutex> lock(identityMutex);
    HubIdentity copy = identity;
    // Each text is passed through ownedText for the copy, in the same way postConnectionEvent
    // does.
    copy.serverName = ownedText(identity.serverName);
    copy.serverSerial = ownedText(identity.serverSerial);
    copy.modelName = ownedText(identity.modelName);
    copy.interfaceName = ownedText(identity.interfaceName);
    copy.buildstring = ownedText(identity.buildstring);
    return copy;
}

wxString Connection::getErrorText() const {
    return connectionErrorText(serverError, clientError, false);
}

bool Connection::startThread(JoinableThread& thread, ConnectionThread kind,
                             std::function<void()> body) {
    return threads.start(thread, kind, std::move(body), lineSource());
}

void Connection::logLine(HubLineKind kind, wxLogLevel level, const wxString& text, const char* file,
                         int line, const char* function) const {
    logHubLine(kind, lineSource(), level, text, file, line, function);
}

// Without a registry, no hub counts as hidden.
bool Connection::isHubHidden(const wxString& address, uint32_t port) {
    return registry && registry->isHubHidden(address, port, false);
}
