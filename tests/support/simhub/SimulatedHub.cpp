/*
 * Runs a hub for tests: start builds the TLS context when asked, frames once what goes out after a
 * login, binds the listening socket, then starts an accept thread that gives each connection a
 * SimHubSession on its own thread. Sessions call back into respond and the note methods, and all
 * counters, the session list and the stop flag sit under the one mutex. Each change notifies
 * `changed`, which wakes the waitFor methods. stop sets the flag, wakes the accept thread through
 * an eventfd, joins it and the unasked-answers thread, then stops and joins every session; the
 * destructor calls it before freeing the context and sockets.
 */
#include "tests/support/simhub/SimulatedHub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>

#include "tests/support/simhub/SimCertificate.h"
#include "tests/support/simhub/SimHubFraming.h"
#include "tests/support/simhub/SimHubMessages.h"
#include "tests/support/simhub/SimHubSession.h"

namespace simhub {

namespace {

// Key size of the certificate made when the options give none.
constexpr unsigned HUB_KEY_BITS = 2048;

// The hub asks for the client's certificate and takes whatever it gets: it
// only records it, so tests can see which certificate the client presented.
int acceptAnyClient(int, X509_STORE_CTX*) {
    // The preverify result is ignored: returning 1 lets the handshake go on whatever chain the
    // client sent.
    return 1;
}

// Writes the certificate into a memory BIO and copies its bytes out; the text stays empty when
// writing fails, and the BIO is freed on both paths.
std::string pemOf(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string text;
    if (PEM_write_bio_X509(bio, certificate) == 1) {
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        text.assign(data, static_cast<size_t>(length));
    }
    BIO_free(bio);
    return text;
}

// The frames of this process's hubs, shared while a hub holds them: the
// hubs of a run send the same texts and packages, and each frame of
// megabytes made again in every session kept that session from reading and
// answering its client for many seconds on a busy machine.
std::shared_ptr<const std::string> sharedFrame(const std::string& key,
                                               const std::function<std::string()>& make) {
    // Weak pointers keep a frame alive only while some hub holds it, so the cache never owns a
    // frame by itself.
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<const std::string>> frames;
    std::lock_guard<std::mutex> lock(mutex);
    // Expired entries are swept on every call, so keys of hubs that are gone do not pile up.
    for (auto entry = frames.begin(); entry != frames.end();)
        entry = entry->second.expired() ? frames.erase(entry) : std::next(entry);
    // frames[key] inserts an empty weak pointer for a new key; lock() then gives null and the
    // frame is made below.
    if (std::shared_ptr<const std::string> kept = frames[key].lock())
        return kept;
    // make runs with the mutex held, so two hubs asking for the same key at once build it only
    // once; the second gets the first one's frame.
    auto made = std::make_shared<const std::string>(make());
    frames[key] = made;
    return made;
}

}  // namespace

// Process-wide: it also covers every other thread of the test process.
void ignoreSigpipe() {
    signal(SIGPIPE, SIG_IGN);
}

// inventory, usbDevices and admin are declared after options_, so they are built from the moved-in
// options, not from the moved-from parameter.
SimulatedHub::SimulatedHub(SimHubOptions options)
    : options_(std::move(options)),
      inventory(options_.devices, options_.groups, options_.uuid),
      usbDevices(options_.usbDevices),
      admin(options_.admin) {}

// Order matters: the TLS context must exist before sessions can get it, and the frames after login
// are made before any client can connect. On a failure the returned null destroys the hub, whose
// stop finds no thread to join.
std::unique_ptr<SimulatedHub> SimulatedHub::start(SimHubOptions options, std::string* error) {
    ignoreSigpipe();
    std::unique_ptr<SimulatedHub> hub(new SimulatedHub(std::move(options)));
    if (hub->options_.tls && !hub->makeTlsContext(error))
        return nullptr;
    hub->frameStream();
    if (!hub->listen(error))
        return nullptr;
    // The thread gets a raw pointer; the destructor's stop joins it before the hub goes away.
    hub->acceptThread = std::thread(&SimulatedHub::acceptThreadRoutine, hub.get());
    return hub;
}

// Stopping first guarantees no thread still uses the context or the descriptors freed below.
SimulatedHub::~SimulatedHub() {
    stop();
    if (ctx)
        SSL_CTX_free(ctx);
    if (listenFd >= 0)
        ::close(listenFd);
    if (wakeFd >= 0)
        ::close(wakeFd);
}

// When no certificate is given, one is made under the hub's name and stored in the options, so
// certificatePem() returns what the hub really presents.
bool SimulatedHub::makeTlsContext(std::string* error) {
    if (options_.certificatePem.empty()) {
        SimCertificate made = makeSimCertificate(HUB_KEY_BITS, options_.name);
        options_.certificatePem = made.certificatePem;
        options_.keyPem = made.keyPem;
    }
    ctx = SSL_CTX_new(TLS_server_method());
    // A negative level leaves OpenSSL's default security level.
    if (options_.securityLevel >= 0)
        SSL_CTX_set_security_level(ctx, options_.securityLevel);
    if (!useSimCertificate(ctx, SimCertificate{options_.keyPem, options_.certificatePem})) {
        *error = "the hub's certificate or key was refused";
        return false;
    }
    setSessionOptions(ctx);
    // SSL_VERIFY_PEER on a server asks for a client certificate; without
    // SSL_VERIFY_FAIL_IF_NO_PEER_CERT a client that sends none still gets through.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, acceptAnyClient);
    return true;
}

void SimulatedHub::setSessionOptions(SSL_CTX* ctx) {
    // Partial writes let SSL_write return after part of a buffer; the moving-buffer mode lets a
    // retried write pass the rest from a different address.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A hub reads what its socket holds at once, not each record's header
    // and body apart.
    SSL_CTX_set_read_ahead(ctx, 1);
    // 128 KiB read buffer for the read-ahead set above.
    SSL_CTX_set_default_read_buffer_len(ctx, 128 * 1024);
}

bool SimulatedHub::listen(std::string* error) {
    // Created first, so the destructor closes it even when a later step fails.
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free port; getsockname below reads back which.
    address.sin_port = htons(options_.port);
    if (inet_pton(AF_INET, options_.listenAddress.c_str(), &address.sin_addr) != 1) {
        *error = "not an IPv4 address: " + options_.listenAddress;
        return false;
    }
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    // Lets a fixed port be bound again right after an earlier hub on it closed.
    setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Set before listening, the segment size is what connections announce.
    if (options_.maxSegment > 0 &&
        setsockopt(listenFd, IPPROTO_TCP, TCP_MAXSEG, &options_.maxSegment,
                   sizeof options_.maxSegment) != 0) {
        *error = std::string("TCP_MAXSEG refused: ") + std::strerror(errno);
        return false;
    }
    socklen_t length = sizeof address;
    if (bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd, 16) != 0 ||
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        *error = std::string("listen failed: ") + std::strerror(errno);
        return false;
    }
    // The real port, which port() returns to tests that asked for port 0.
    port_ = ntohs(address.sin_port);
    return true;
}

void SimulatedHub::acceptThreadRoutine() {
    pthread_setname_np(pthread_self(), "simhub-accept");
    for (;;) {
        // The wake descriptor is checked first, so a stop wins even while a connection waits to be
        // accepted.
        pollfd p[2] = {{wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        // The eventfd is never read, so once written it stays readable and every later poll
        // returns at once.
        if (p[0].revents)
            return;  // stop
        if (!(p[1].revents & POLLIN))
            continue;
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept, such as a client that reset before it was taken, only loops again.
        if (fd < 0)
            continue;
        // Replies go out at once, as a hub's do: a reply's last segment must
        // not wait for the client's delayed acknowledgement.
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Checking stopped and adding the session under the same lock means stop's later sweep
        // sees every session that was added.
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped) {
            ::close(fd);
            return;
        }
        // Ended sessions are dropped before a new one is added, while the mutex is held as
        // reapFinishedSessions requires.
        reapFinishedSessions();
        sessions.push_back(std::make_unique<SimHubSession>(this, fd, ctx));
        // sessionThreads[i] always runs sessions[i]; reapFinishedSessions and stop rely on that
        // pairing.
        sessionThreads.emplace_back(&SimHubSession::run, sessions.back().get());
        ++accepted;
        changed.notify_all();
    }
}

// Compacts both vectors in place, keeping order. Example: [A ended, B, C ended, D] joins A and C,
// moves B to 0 and D to 1, and resizes both to 2.
void SimulatedHub::reapFinishedSessions() {
    // A client that keeps connecting again must not pile up ended sessions,
    // each with its socket and thread, until the hub stops.
    size_t kept = 0;
    for (size_t i = 0; i < sessions.size(); ++i) {
        if (sessions[i]->finished()) {
            sessionThreads[i].join();
            continue;
        }
        if (kept != i) {
            sessions[kept] = std::move(sessions[i]);
            sessionThreads[kept] = std::move(sessionThreads[i]);
        }
        ++kept;
    }
    sessions.resize(kept);
    sessionThreads.resize(kept);
}

// A second call returns here, so the destructor after an explicit stop does nothing more.
void SimulatedHub::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped)
            return;
        stopped = true;
    }
    const uint64_t one = 1;
    // Adding 1 to the counter makes the eventfd readable and wakes the accept thread's poll.
    if (::write(wakeFd, &one, sizeof one) < 0) {
        // An eventfd counter cannot be full here.
    }
    // Wakes sendUnaskedAnswers, whose wait ends as soon as it sees stopped.
    changed.notify_all();
    if (acceptThread.joinable())
        acceptThread.join();
    // No session starts the unasked answers any more: `stopped` is set.
    if (unaskedThread.joinable())
        unaskedThread.join();
    // No new session can appear now: the accept thread has ended.
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& session : sessions)
            session->stop();
    }
    // Joined without the mutex, so a session still calling back into the hub, whose callbacks lock
    // it, can finish.
    for (auto& thread : sessionThreads)
        thread.join();
    sessionThreads.clear();
    // Sessions are destroyed only after their threads have ended.
    sessions.clear();
}

size_t SimulatedHub::acceptedCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return accepted;
}

size_t SimulatedHub::handshakeCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return handshakes;
}

std::string SimulatedHub::lastClientCertificatePem() const {
    std::lock_guard<std::mutex> lock(mutex);
    return clientCertificatePem;
}

// find rather than operator[], so asking about an unseen type gives 0 without adding an entry.
size_t SimulatedHub::receivedCount(uint8_t type) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = receivedCounts.find(type);
    return it == receivedCounts.end() ? 0 : it->second;
}

std::vector<std::string> SimulatedHub::received(uint8_t type) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = receivedMessages.find(type);
    return it == receivedMessages.end() ? std::vector<std::string>() : it->second;
}

std::string SimulatedHub::lastBadFrame() const {
    std::lock_guard<std::mutex> lock(mutex);
    return badFrame;
}

// wait_for with a predicate checks it before waiting and returns its last value: true at once if
// already met, false when the deadline passes first.
bool SimulatedHub::waitForReceived(uint8_t type, size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, deadline, [&] {
        auto it = receivedCounts.find(type);
        return it != receivedCounts.end() && it->second >= count;
    });
}

bool SimulatedHub::waitForAccepted(size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, deadline, [&] { return accepted >= count; });
}

bool SimulatedHub::waitForHandshakes(size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, deadline, [&] { return handshakes >= count; });
}

// A null SSL counts nothing. A client without a certificate leaves the previous PEM in place.
void SimulatedHub::noteHandshake(SSL* ssl) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!ssl)
        return;
    ++handshakes;
    // SSL_get1_peer_certificate adds a reference, which X509_free below gives back.
    if (X509* client = SSL_get1_peer_certificate(ssl)) {
        clientCertificatePem = pemOf(client);
        X509_free(client);
    }
    changed.notify_all();
}

void SimulatedHub::noteBadFrame(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex);
    badFrame = why;
}

// Messages above the compressAbove size are framed compressed.
std::string SimulatedHub::frame(const ProtocolMsg* msg) const {
    return frameMessage(msg, options_.compressAbove);
}

void SimulatedHub::sendToAll(const ProtocolMsg* msg) {
    sendRawToAll(frame(msg));
}

// Sessions that have ended are skipped. releaseStream posts empty bytes, which only wakes each
// session.
void SimulatedHub::sendRawToAll(const std::string& bytes, bool closeAfter) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& session : sessions) {
        if (!session->finished())
            session->post(bytes, closeAfter);
    }
}

// Every session gets the same end time; floodsRunning counts the storms started, and
// noteFloodRecords with ended brings it back down, which waitForFloodEnd waits for.
void SimulatedHub::flood(std::chrono::milliseconds length, size_t least) {
    const auto until = std::chrono::steady_clock::now() + length;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& session : sessions) {
        if (!session->finished()) {
            ++floodsRunning;
            session->flood(until, least);
        }
    }
}

size_t SimulatedHub::floodRecordsSent() const {
    std::lock_guard<std::mutex> lock(mutex);
    return floodSent;
}

bool SimulatedHub::waitForFloodEnd(std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, deadline, [this] { return floodsRunning == 0; });
}

void SimulatedHub::noteFloodRecords(size_t count, bool ended) {
    std::lock_guard<std::mutex> lock(mutex);
    floodSent += count;
    // Never goes below zero, even for an end reported after no storm was counted.
    if (ended && floodsRunning > 0)
        --floodsRunning;
    changed.notify_all();
}

// Lock-free maximum: a failed compare_exchange_weak reloads largest, and the loop ends once the
// stored value is at least bytes. Example: stored 100, reports of 150 and 200 race; whichever
// order, 200 stays.
void SimulatedHub::noteBacklog(size_t bytes) {
    size_t largest = largestBacklog_.load();
    while (bytes > largest && !largestBacklog_.compare_exchange_weak(largest, bytes)) {
    }
}

std::string SimulatedHub::respond(const ProtocolMsg* msg, const std::string& clientId,
                                  bool* closeAfter) {
    // Counting comes before the fault check, so a silent hub still shows what it got.
    const uint8_t type = msgType(msg);
    const bool echo = options_.echoTypes.count(type) != 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++receivedCounts[type];
        if (!echo && options_.keepReceived) {
            receivedMessages[type].emplace_back(reinterpret_cast<const char*>(msgBytes(msg)),
                                                static_cast<size_t>(msgSize(msg)));
        }
        changed.notify_all();
    }
    // A silent hub answers nothing, not even echoes.
    if (options_.fault == SimHubFault::GoSilent)
        return std::string();
    if (echo)
        return frame(msg);
    switch (type) {
        case MSG_LOGIN:
            return loginAnswer(closeAfter);
        case MSG_LOGIN_COMPLETE:
            return recordsAfterLogin();
        case MSG_PING:
            if (options_.onPing)
                options_.onPing();
            return frame(buildHeaderOnly(MSG_PING_REPLY).get());
        case MSG_DEVICE_BIND:
        case MSG_DEVICE_UNBIND:
        case MSG_GROUP_BIND:
        case MSG_GROUP_UNBIND:
            // The inventory answers the bind first; usbDevices then works with that answer, so a
            // bind acknowledgement can carry a device's details.
            return frameAll(usbDevices.afterBind(msg, inventory.answerBind(msg, clientId)));
        case MSG_DEVICE_PASSWORD:
            return frameAll(inventory.answerPassword(msg));
        case MSG_REMOTE_EXEC: {
            std::string answer = frameAll(admin.answerRemoteExec(msg));
            // The thread starts at most once: joinable() stays true after the first start.
            // Starting it only while stopped is false, under the mutex, guarantees stop will join
            // it.
            if (options_.admin.unasked.count > 0 && admin.enabled()) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!stopped && !unaskedThread.joinable())
                    unaskedThread = std::thread([this] { sendUnaskedAnswers(); });
            }
            return answer;
        }
        case MSG_SET_ADMIN_PASSWORD:
            // A password change gets no reply.
            admin.takePasswordChange(msg);
            return std::string();
        default:
            // Every other type, transfers among them, goes to the simulated USB devices.
            return frameAll(usbDevices.answer(msg));
    }
}

std::string SimulatedHub::loginAnswer(bool* closeAfter) {
    switch (options_.fault) {
        case SimHubFault::NeverAnswerLogin:
            return std::string();
        case SimHubFault::OversizedFrame:
            return rawFrame(0, MAX_MESSAGE_SIZE + 1, std::string());
        case SimHubFault::ShortFrame:
            return rawFrame(0, 10, std::string(10, 'x'));
        case SimHubFault::BadLz4:
            return rawFrame(40, 1000, std::string(40, '\xff'));
        case SimHubFault::LengthMismatch: {
            // A message whose payloadLength says 10, in a frame of 20 payload bytes.
            ProtocolMsgPtr msg(newProtocolMsg(MSG_LOGIN_REPLY, 20));
            setMsgU32(msg.get(), MSG_OFFSET_PAYLOAD_LENGTH, 10);
            return rawFrame(0, PROTOCOL_HEADER_SIZE + 20,
                            std::string(reinterpret_cast<const char*>(msgBytes(msg.get())),
                                        PROTOCOL_HEADER_SIZE + 20));
        }
        case SimHubFault::CloseMidFrame: {
            // closeAfter makes the session close once these bytes are sent; a 60-byte frame, for
            // example, sends its first 30.
            const std::string whole = frame(buildLoginReply(options_).get());
            *closeAfter = true;
            return whole.substr(0, whole.size() / 2);
        }
        default:
            return frame(buildLoginReply(options_).get());
    }
}

// An empty list gives an empty string, which sends nothing.
std::string SimulatedHub::frameAll(const SimHubInventory::Messages& msgs) const {
    // One message (a transfer's reply) is the frame itself, never copied.
    if (msgs.size() == 1)
        return frame(msgs.front().get());
    std::string out;
    for (const ProtocolMsgPtr& msg : msgs)
        out += frame(msg.get());
    return out;
}

// Order sent: device and group records, then the optional time request, then one package copy
// unless the stream is held.
std::string SimulatedHub::recordsAfterLogin() {
    std::string out = frameAll(inventory.records());
    if (options_.sendTimeRequestAfterLogin)
        out += frame(buildHeaderOnly(MSG_TIME_REQUEST).get());
    // A held stream sends the package with its copies.
    if (admin.enabled() && options_.admin.sendPackageAfterLogin &&
        options_.admin.packageCopies > 0 && !options_.holdStream)
        out += packageFrame_ ? *packageFrame_ : frame(admin.packageMessage().get());
    return out;
}

// Counts the turns streamed after the records. Example: 5 server messages, 2 notices, 3 package
// copies: not held gives 5+2+(3-1)=9, since one copy went with the records; held gives 10. With 0
// copies, min gives 0, so nothing is subtracted.
size_t SimulatedHub::streamAfterLogin() const {
    size_t copies = 0;
    if (admin.enabled() && options_.admin.sendPackageAfterLogin)
        copies = options_.admin.packageCopies -
                 (options_.holdStream ? 0 : std::min<size_t>(1, options_.admin.packageCopies));
    return options_.serverMessages.count + options_.notices.count + copies;
}

void SimulatedHub::releaseStream() {
    // Set before posting, so each session woken by the empty post already sees the stream
    // released.
    streamReleased_ = true;
    sendRawToAll(std::string());
}

// Turns follow textFrames_ (server messages, then notices); every later turn is a package copy.
std::string SimulatedHub::streamedAfterLogin(size_t turn) const {
    if (turn < textFrames_.size())
        return *textFrames_[turn];
    if (packageFrame_)
        return *packageFrame_;
    return frame(admin.packageMessage().get());
}

void SimulatedHub::frameStream() {
    const SimTexts& messages = options_.serverMessages;
    for (size_t turn = 0; turn < messages.count; ++turn) {
        // With repeated, later turns share the first turn's frame, so one string serves all of
        // them.
        textFrames_.push_back(turn > 0 && messages.repeated ? textFrames_.back()
                                                            : frameText(messages, "Server message ",
                                                                        turn, buildServerMessage));
    }
    const SimTexts& notices = options_.notices;
    for (size_t turn = 0; turn < notices.count; ++turn) {
        textFrames_.push_back(turn > 0 && notices.repeated
                                  ? textFrames_.back()
                                  : frameText(notices, "Notice ", turn, buildServerNotice));
    }
    const std::optional<std::string>& package = options_.admin.package;
    // Without a package, packageFrame_ stays null and each turn enciphers the package again.
    if (package && options_.admin.sendPackageAfterLogin) {
        // Named by its digest: a package of megabytes is not copied into a
        // name for each hub.
        const std::string name = "package " + std::to_string(options_.compressAbove) + " " +
                                 std::to_string(package->size()) + " " +
                                 std::to_string(std::hash<std::string>()(*package));
        // The key holds compressAbove because the frame's bytes depend on it.
        packageFrame_ = sharedFrame(name, [this] { return frame(admin.packageMessage().get()); });
    }
}

std::shared_ptr<const std::string> SimulatedHub::frameText(
    const SimTexts& texts, const std::string& kind, size_t turn,
    ProtocolMsgPtr (*build)(const std::string&)) const {
    // A fixed text gives one frame for every turn and hub that sends it.
    if (!texts.text.empty()) {
        return sharedFrame(kind + "text " + std::to_string(std::hash<std::string>()(texts.text)),
                           [&] { return frame(build(texts.text).get()); });
    }
    // Clamped to MAX_SIM_TEXT. Example: turn 0 of notices gives head "Notice 1 ", so each turn's
    // text and cache key differ.
    const uint32_t bytes = std::min(texts.bytes, MAX_SIM_TEXT);
    const std::string head = kind + std::to_string(turn + 1) + " ";
    return sharedFrame(head + std::to_string(bytes) + " " + std::to_string(options_.compressAbove),
                       [&] { return frame(build(filledText(head, bytes)).get()); });
}

void SimulatedHub::sendAdminPackage() {
    sendToAll(admin.packageMessage().get());
}

// Each answer goes out before the wait, so the first leaves at once; a count of 0 sends none.
void SimulatedHub::sendUnaskedAnswers() {
    const SimAdminOptions::UnaskedAnswers& unasked = options_.admin.unasked;
    for (size_t number = 1; number <= unasked.count; ++number) {
        sendToAll(admin.unaskedAnswer(number).get());
        std::unique_lock<std::mutex> lock(mutex);
        ++unaskedSent;
        changed.notify_all();
        // The pace of the answers; a stop ends it at once.
        if (changed.wait_for(lock, unasked.interval, [this] { return stopped; }))
            return;
    }
}

bool SimulatedHub::waitForUnaskedAnswers(size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, deadline, [&] { return unaskedSent >= count; });
}

// The inventory applies the change and returns the records a hub sends, framed and posted to every
// live session.
void SimulatedHub::updateDevice(const SimDevice& device) {
    sendRawToAll(frameAll(inventory.updateDevice(device)));
}

void SimulatedHub::updateGroup(const SimGroup& group) {
    sendRawToAll(frameAll(inventory.updateGroup(group)));
}

void SimulatedHub::removeDevice(uint32_t address) {
    sendRawToAll(frameAll(inventory.removeDevice(address)));
}

void SimulatedHub::removeGroup(uint8_t group) {
    sendRawToAll(frameAll(inventory.removeGroup(group)));
}

void SimulatedHub::giveDeviceToAnotherClient(uint32_t address) {
    sendRawToAll(frameAll(inventory.giveDeviceToAnotherClient(address)));
}

void SimulatedHub::giveGroupToAnotherClient(uint8_t group) {
    sendRawToAll(frameAll(inventory.giveGroupToAnotherClient(group)));
}

}  // namespace simhub
