#include "tests/support/simhub/SimHubSession.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "tests/support/simhub/SimHubMessages.h"
#include "tests/support/simhub/SimulatedHub.h"

namespace simhub {

namespace {
constexpr size_t READ_CHUNK = 64 * 1024;
constexpr size_t COMPACT_AT = 1024 * 1024;
// Answers kept ready beyond what the client has read: past this the session
// answers no further request (nor reads any) until the client takes some,
// as a hub with its bounded buffers would. Half the room a session keeps
// between bursts, so a full backlog and the answer that filled it do not
// outgrow it: letting that room go and making it anew on every burst cost
// the hub more than the client's whole path.
constexpr size_t OUT_BACKLOG = COMPACT_AT / 2;
// Flood records, and what a session sends after a login, kept ready beyond
// what the client has read.
constexpr size_t FLOOD_BACKLOG = 64 * 1024;
// How often a flooding session looks at the clock while the client reads
// nothing; a slow link's session looks as often.
constexpr int FLOOD_POLL_MS = 10;
// A slow link reads and sends what its rates allow in the last tenth of a
// second at most, and at least a small record's worth, so it reads and
// sends evenly.
constexpr double SLOW_SPAN_S = 0.1;
constexpr double SLOW_LEAST = 128;
}  // namespace

SimHubSession::SimHubSession(SimulatedHub* hub, int fd, SSL_CTX* ctx)
    : hub(hub), fd(fd), wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (ctx) {
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        SSL_set_accept_state(ssl);
    }
}

SimHubSession::~SimHubSession() {
    if (ssl)
        SSL_free(ssl);
    if (fd >= 0)
        ::close(fd);
    ::close(wakeFd);
}

void SimHubSession::wake() {
    const uint64_t one = 1;
    if (::write(wakeFd, &one, sizeof one) < 0) {
        // The counter is far from full; nothing to do.
    }
}

void SimHubSession::post(const std::string& bytes, bool closeAfter) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        posted += bytes;
        closeAfterPosted = closeAfterPosted || closeAfter;
    }
    wake();
}

void SimHubSession::flood(std::chrono::steady_clock::time_point until, size_t least) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        floodRequested = until;
        floodLeastRequested = least;
    }
    wake();
}

void SimHubSession::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = true;
    }
    wake();
}

void SimHubSession::takePosted() {
    uint64_t count;
    while (::read(wakeFd, &count, sizeof count) > 0) {
    }
    std::lock_guard<std::mutex> lock(mutex);
    out += posted;
    posted.clear();
    closeAfterFlush = closeAfterFlush || closeAfterPosted;
    if (floodRequested != std::chrono::steady_clock::time_point{}) {
        flooding = true;
        floodUntil = floodRequested;
        floodLeast = floodLeastRequested;
        floodMade = 0;
        floodRequested = {};
    }
}

void SimHubSession::endFlood() {
    takePosted();
    if (flooding)
        hub->noteFloodRecords(0, true);
    flooding = false;
}

void SimHubSession::topUpFlood() {
    const std::vector<SimDevice>& devices = hub->options().devices;
    if (devices.empty() ||
        (std::chrono::steady_clock::now() >= floodUntil && floodMade >= floodLeast)) {
        flooding = false;
        hub->noteFloodRecords(0, true);
        return;
    }
    size_t made = 0;
    while (out.size() - outOffset < FLOOD_BACKLOG) {
        SimDevice device = devices[floodTurn % devices.size()];
        // Free on one turn round the devices, in use by another client on the next.
        if ((floodTurn / devices.size()) % 2 == 1) {
            device.state = 3;
            device.holder = otherClient();
        } else {
            device.state = 1;
        }
        out += frameMessage(buildDeviceInfo(device).get(), hub->options().compressAbove);
        ++floodTurn;
        ++made;
    }
    floodMade += made;
    hub->noteFloodRecords(made, false);
}

void SimHubSession::topUpAfterLogin() {
    if (!hub->streamReleased())
        return;
    size_t due = afterLoginEnd;
    if (const uint32_t pace = hub->options().streamPerSecond; pace > 0) {
        const size_t atOnce = std::min(hub->options().streamPacedAfter, afterLoginEnd);
        if (afterLoginTurn < atOnce) {
            due = atOnce;
        } else if (afterLoginTurn < afterLoginEnd) {
            const auto now = std::chrono::steady_clock::now();
            if (afterLoginTurn == atOnce)
                streamStart = now;
            const double seconds = std::chrono::duration<double>(now - streamStart).count();
            due = std::min(due, atOnce + 1 + static_cast<size_t>(seconds * pace));
        }
    }
    while (afterLoginTurn < due && out.size() - outOffset < FLOOD_BACKLOG)
        out += hub->streamedAfterLogin(afterLoginTurn++);
    if (afterLoginEnd > 0 && afterLoginTurn == afterLoginEnd && !streamEndAsked &&
        hub->options().onStreamedAfterLogin) {
        out += frameMessage(buildHeaderOnly(MSG_TIME_REQUEST).get(), hub->options().compressAbove);
        ++timeRequestsSent;
        streamEndAsked = true;
    }
}

void SimHubSession::tellStreamTaken() {
    if (streamTold || !streamEndAsked || timeRepliesTaken < timeRequestsSent)
        return;
    streamTold = true;
    hub->options().onStreamedAfterLogin();
}

void SimHubSession::startSlowLink() {
    const SimSlowLink& link = hub->options().slowLink;
    if (slow || (link.readBytesPerSecond == 0 && link.sendBytesPerSecond == 0 &&
                 link.timeRequestsPerSecond == 0))
        return;
    slow = true;
    slowTick = std::chrono::steady_clock::now();
    // Read ahead, TLS would take the socket's whole content at once: the
    // rate would hold for the records, not for the link.
    if (ssl && link.readBytesPerSecond)
        SSL_set_read_ahead(ssl, 0);
}

void SimHubSession::paceSlowLink() {
    const SimSlowLink& link = hub->options().slowLink;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - slowTick).count();
    slowTick = now;
    if (link.readBytesPerSecond) {
        const double most = std::max(SLOW_LEAST, link.readBytesPerSecond * SLOW_SPAN_S);
        readAllowance = std::min(most, readAllowance + link.readBytesPerSecond * seconds);
    }
    if (link.sendBytesPerSecond) {
        const double most = std::max(SLOW_LEAST, link.sendBytesPerSecond * SLOW_SPAN_S);
        sendAllowance = std::min(most, sendAllowance + link.sendBytesPerSecond * seconds);
    }
    if (link.timeRequestsPerSecond) {
        timeRequestsDue += link.timeRequestsPerSecond * seconds;
        const std::string request =
            frameMessage(buildHeaderOnly(MSG_TIME_REQUEST).get(), hub->options().compressAbove);
        // What the client has not taken yet is not added to: a hub's
        // buffers are bounded.
        while (timeRequestsDue >= 1 && out.size() - outOffset < FLOOD_BACKLOG) {
            out += request;
            ++timeRequestsSent;
            timeRequestsDue -= 1;
        }
        timeRequestsDue = std::min(timeRequestsDue, 1.0);
    }
}

size_t SimHubSession::readLimit() const {
    if (!slow || hub->options().slowLink.readBytesPerSecond == 0)
        return READ_CHUNK;
    return std::min(READ_CHUNK, static_cast<size_t>(readAllowance));
}

size_t SimHubSession::sendLimit(size_t waiting) const {
    if (!slow || hub->options().slowLink.sendBytesPerSecond == 0)
        return waiting;
    return std::min(waiting, static_cast<size_t>(sendAllowance));
}

void SimHubSession::beginTrickle() {
    const SimTrickle& trickle = hub->options().trickle;
    if (trickle.compressed) {
        // The body is never whole, so what it would hold does not matter.
        out += rawFrame(trickle.bytes, trickle.bytes, std::string());
        trickleLeft = trickle.bytes;
    } else {
        // The message's own header goes with the frame's: the client knows
        // the message before its first trickled byte.
        ProtocolMsgPtr head = buildHeaderOnly(MSG_SERVER_MESSAGE);
        setMsgU32(head.get(), MSG_OFFSET_PAYLOAD_LENGTH, trickle.bytes - PROTOCOL_HEADER_SIZE);
        out += rawFrame(
            0, trickle.bytes,
            std::string(reinterpret_cast<const char*>(msgBytes(head.get())), PROTOCOL_HEADER_SIZE));
        trickleLeft = trickle.bytes - PROTOCOL_HEADER_SIZE;
    }
    trickling = true;
    nextTrickle = std::chrono::steady_clock::now() + trickle.every;
}

void SimHubSession::paceTrickle() {
    // A byte once all before it went: each goes in a record of its own.
    if (trickleLeft == 0 || outOffset < out.size() ||
        std::chrono::steady_clock::now() < nextTrickle)
        return;
    out.push_back('\0');
    --trickleLeft;
    nextTrickle += hub->options().trickle.every;
}

int SimHubSession::trickleWaitMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        nextTrickle - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(1, left.count()));
}

bool SimHubSession::handshake() {
    const SimHubFault fault = hub->options().fault;
    for (;;) {
        short events = 0;
        if (fault != SimHubFault::StallHandshake) {
            const int r = SSL_do_handshake(ssl);
            if (r == 1)
                return true;
            const int e = SSL_get_error(ssl, r);
            if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
                return false;
            events = e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
        }
        // A stalled handshake holds the connection without reading it.
        pollfd p[2] = {{wakeFd, POLLIN, 0}, {fd, events, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR)
            return false;
        if (p[0].revents) {
            takePosted();
            std::lock_guard<std::mutex> lock(mutex);
            if (stopRequested)
                return false;
        }
        if (fault == SimHubFault::StallHandshake && (p[1].revents & (POLLHUP | POLLERR))) {
            return false;
        }
    }
}

bool SimHubSession::readAvailable() {
    for (;;) {
        const size_t chunk = readLimit();
        if (chunk == 0)
            return true;  // the slow link's share of this moment is read
        // Straight into the parser: a transfer's data is not copied on the
        // way to its message.
        char* room = parser.room(chunk);
        if (ssl) {
            const int r = SSL_read(ssl, room, static_cast<int>(chunk));
            if (r > 0) {
                parser.filled(static_cast<size_t>(r));
                if (slow)
                    readAllowance -= r;
                // All that came is taken: the session's poll says when more
                // does, where another read would most often find nothing.
                if (static_cast<size_t>(r) < chunk && !SSL_has_pending(ssl))
                    return true;
                continue;
            }
            const int e = SSL_get_error(ssl, r);
            if (e == SSL_ERROR_WANT_READ)
                return true;
            if (e == SSL_ERROR_WANT_WRITE) {
                wantWrite = true;
                return true;
            }
            return false;
        }
        const ssize_t r = ::recv(fd, room, chunk, MSG_DONTWAIT);
        if (r > 0) {
            parser.filled(static_cast<size_t>(r));
            if (slow)
                readAllowance -= static_cast<double>(r);
            continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return true;
        return false;
    }
}

bool SimHubSession::backlogged() const {
    return out.size() - outOffset >= OUT_BACKLOG;
}

bool SimHubSession::handleMessages() {
    while (!backlogged()) {
        const ProtocolMsg* msg = nullptr;
        std::string why;
        const SimFrameParser::Step result = parser.next(&msg, &why);
        if (result == SimFrameParser::Step::NeedMore)
            return true;
        if (result == SimFrameParser::Step::Bad) {
            hub->noteBadFrame(why);
            return false;
        }
        if (msgType(msg) == MSG_LOGIN) {
            clientId = msgTextField(msg, login_request::CLIENT_ID, login_request::CLIENT_ID_SIZE);
        }
        const bool login = msgType(msg) == MSG_LOGIN;
        if (msgType(msg) == MSG_LOGIN_COMPLETE) {
            afterLoginTurn = 0;
            afterLoginEnd = hub->streamAfterLogin();
            if (hub->options().sendTimeRequestAfterLogin)
                ++timeRequestsSent;  // the records' answer asks the time
            if (hub->options().onLoginComplete)
                hub->options().onLoginComplete();
        }
        if (msgType(msg) == MSG_TIME_REPLY)
            ++timeRepliesTaken;
        const bool slowFromHere = hub->options().slowLink.fromFirstBind
                                      ? msgType(msg) == MSG_DEVICE_BIND
                                      : msgType(msg) == MSG_LOGIN_COMPLETE;
        bool closeAfter = hub->options().fault == SimHubFault::ResetAfterLogin &&
                          msgType(msg) == MSG_LOGIN_COMPLETE;
        std::string answer = hub->respond(msg, clientId, &closeAfter);
        // A hub in the middle of a message it never finishes answers nothing.
        if (trickling)
            continue;
        if (out.empty())
            out.swap(answer);  // the usual case: no copy of a transfer's data
        else
            out += answer;
        closeAfterFlush = closeAfterFlush || closeAfter;
        hub->noteBacklog(out.size() - outOffset);
        if (slowFromHere)
            startSlowLink();
        if (msgType(msg) == MSG_LOGIN_COMPLETE &&
            hub->options().trickle.bytes >= PROTOCOL_HEADER_SIZE)
            trickleDue = true;
        if (login && hub->options().fault == SimHubFault::StopReadingAfterLogin) {
            reading = false;
            floodingTimeRequests = true;
            return true;
        }
    }
    return true;
}

void SimHubSession::topUpTimeRequests() {
    const std::string request =
        frameMessage(buildHeaderOnly(MSG_TIME_REQUEST).get(), hub->options().compressAbove);
    while (out.size() - outOffset < FLOOD_BACKLOG) {
        out += request;
        ++timeRequestsSent;
    }
}

bool SimHubSession::writePending() {
    wantWrite = false;
    while (outOffset < out.size()) {
        // The slow link's share of this moment: the allowance only grows
        // until a write succeeds, so TLS retries a write no shorter than
        // the one that had to wait.
        const size_t left = sendLimit(out.size() - outOffset);
        if (left == 0)
            break;
        const int chunk = left > INT_MAX ? INT_MAX : static_cast<int>(left);
        if (ssl) {
            const int r = SSL_write(ssl, out.data() + outOffset, chunk);
            if (r > 0) {
                outOffset += static_cast<size_t>(r);
                if (slow)
                    sendAllowance -= r;
                continue;
            }
            const int e = SSL_get_error(ssl, r);
            if (e == SSL_ERROR_WANT_WRITE) {
                wantWrite = true;
                break;
            }
            if (e == SSL_ERROR_WANT_READ)
                break;
            return false;
        }
        const ssize_t r = ::send(fd, out.data() + outOffset, static_cast<size_t>(chunk),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            outOffset += static_cast<size_t>(r);
            if (slow)
                sendAllowance -= static_cast<double>(r);
            continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            wantWrite = true;
            break;
        }
        return false;
    }
    if (outOffset == out.size()) {
        out.clear();
        outOffset = 0;
        // A burst's room is let go, not kept for the rest of the session.
        if (out.capacity() > COMPACT_AT)
            std::string().swap(out);
    } else if (outOffset > COMPACT_AT) {
        out.erase(0, outOffset);
        outOffset = 0;
    }
    return true;
}

void SimHubSession::run() {
    // Named so a profile or a bench tells the hub's side from the client's.
    pthread_setname_np(pthread_self(), "simhub-session");
    if (ssl && !handshake()) {
        endFlood();
        done = true;
        return;
    }
    hub->noteHandshake(ssl);
    reading = hub->options().fault != SimHubFault::StopReading;
    // Reading ahead, the handshake may have taken the client's first
    // records off the socket already: they are read before the first wait,
    // which would otherwise wait for bytes that have come.
    bool readFirst = ssl != nullptr && reading;
    for (;;) {
        if (flooding)
            topUpFlood();
        if (floodingTimeRequests)
            topUpTimeRequests();
        if (slow)
            paceSlowLink();
        if (trickleDue && !trickling && hub->streamReleased())
            beginTrickle();
        if (trickling)
            paceTrickle();
        // Nothing goes into the middle of a message begun.
        if (!trickling)
            topUpAfterLogin();
        tellStreamTaken();
        const bool haveOut = outOffset < out.size();
        if (closeAfterFlush && !haveOut)
            break;
        const bool takeMore = reading && !backlogged() && readLimit() > 0;
        // Off a slow link nothing goes while its share is spent.
        const bool sendNow = haveOut && sendLimit(out.size() - outOffset) > 0;
        const short events =
            static_cast<short>((takeMore ? POLLIN : 0) | (sendNow || wantWrite ? POLLOUT : 0));
        pollfd p[2] = {{wakeFd, POLLIN, 0}, {fd, events, 0}};
        // A paced stream looks again at its next messages' time.
        const bool paced = hub->options().streamPerSecond > 0 && hub->streamReleased() &&
                           afterLoginTurn < afterLoginEnd;
        const int wait = readFirst && takeMore          ? 0
                         : flooding || slow || paced    ? FLOOD_POLL_MS
                         : trickling && trickleLeft > 0 ? trickleWaitMs()
                                                        : -1;
        if (poll(p, 2, wait) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (p[0].revents) {
            takePosted();
            std::lock_guard<std::mutex> lock(mutex);
            if (stopRequested)
                break;
        }
        const short ready = static_cast<short>(p[1].revents | (readFirst ? POLLIN : 0));
        readFirst = false;
        if (!reading && (ready & (POLLHUP | POLLERR)))
            break;
        if (takeMore && (ready & (POLLIN | POLLHUP | POLLERR))) {
            const bool open = readAvailable();
            if (!handleMessages() || !open) {
                writePending();  // what was answered before the end still goes out
                break;
            }
        }
        if ((outOffset < out.size() || wantWrite) && !writePending())
            break;
        // Requests held back while the client had answers to read are
        // answered as it takes them.
        if (reading && !backlogged()) {
            if (!handleMessages()) {
                writePending();
                break;
            }
            // Records TLS read ahead are in its buffer, where poll does not
            // see them.
            readFirst = ssl != nullptr && SSL_has_pending(ssl);
        }
    }
    // Closing the socket is the hub's way of ending a session.
    if (hub->options().fault == SimHubFault::ResetAfterLogin) {
        // Closed with nothing lingering: the client's next read meets a reset.
        const linger resetAtClose{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &resetAtClose, sizeof resetAtClose);
        ::close(fd);
        fd = -1;
    } else {
        shutdown(fd, SHUT_RDWR);
    }
    endFlood();
    done = true;
}

}  // namespace simhub
