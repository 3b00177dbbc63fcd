#pragma once
// One client connection of the simulated hub: a single thread that runs the
// TLS handshake and then reads and writes in one poll loop, so the hub side
// never needs two threads inside one SSL object.

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "tests/support/simhub/SimHubFraming.h"

namespace simhub {

class SimulatedHub;

class SimHubSession {
public:
    // Takes the accepted socket; ctx is the hub's TLS context or null.
    SimHubSession(SimulatedHub* hub, int fd, SSL_CTX* ctx);
    ~SimHubSession();
    SimHubSession(const SimHubSession&) = delete;
    SimHubSession& operator=(const SimHubSession&) = delete;

    // The thread body; returns when the client goes, a bad frame arrives,
    // the hub closes the session or stop() is called.
    void run();
    // Any thread: bytes to send (already framed); closeAfter ends the
    // session once they are out.
    void post(const std::string& bytes, bool closeAfter = false);
    // Any thread: device records as fast as the client reads them, until
    // `until` and `least` of them went (SimulatedHub::flood).
    void flood(std::chrono::steady_clock::time_point until, size_t least);
    void stop();
    bool finished() const { return done.load(); }

private:
    bool handshake();
    bool readAvailable();
    // Answers the requests read so far, until the answers waiting to go
    // out reach their bound; false on a bad frame.
    bool handleMessages();
    bool backlogged() const;
    bool writePending();
    void takePosted();
    // Keeps a backlog of flood records ready to send; ends the flood at its time.
    void topUpFlood();
    // Keeps a backlog of time requests ready to send (StopReadingAfterLogin).
    void topUpTimeRequests();
    // The session ends: a flood asked for ends with it.
    void endFlood();
    // The slow link (SimSlowLink) comes on: from here the hub reads at its
    // rate and sends its time requests.
    void startSlowLink();
    // Refills what the hub may read now and queues the time requests due.
    void paceSlowLink();
    // What readAvailable may read in one go now (READ_CHUNK off the slow link).
    size_t readLimit() const;
    // What writePending may write now (all of it off the slow link).
    size_t sendLimit(size_t waiting) const;
    // Keeps a backlog of what goes after the login ready to send; after
    // the last of it, asks the time when someone waits for the stream's end.
    void topUpAfterLogin();
    // Tells onStreamedAfterLogin once the client has answered that question
    // (and so read all that went before it).
    void tellStreamTaken();
    // SimTrickle: the frame that begins the message, after the login's
    // records; then a byte of it when one is due and all before it went.
    void beginTrickle();
    void paceTrickle();
    // How long the session's poll may wait for the next byte (ms).
    int trickleWaitMs() const;
    void wake();

    SimulatedHub* hub;
    int fd;
    int wakeFd;
    SSL* ssl = nullptr;
    bool reading = true;
    bool wantWrite = false;

    std::mutex mutex;  // guards the five below
    std::string posted;
    bool closeAfterPosted = false;
    bool stopRequested = false;
    std::chrono::steady_clock::time_point floodRequested{};
    size_t floodLeastRequested = 0;

    bool flooding = false;
    std::chrono::steady_clock::time_point floodUntil{};
    size_t floodLeast = 0;  // records this storm sends at least
    size_t floodMade = 0;   // records this storm made so far
    size_t floodTurn = 0;
    bool floodingTimeRequests = false;
    // The slow link: on, the bytes the hub may still read and send now, the
    // time requests due and not yet sent, and when it last looked at the
    // clock.
    bool slow = false;
    double readAllowance = 0;
    double sendAllowance = 0;
    double timeRequestsDue = 0;
    std::chrono::steady_clock::time_point slowTick{};
    // The messages sent after the login's records, and how many there are.
    size_t afterLoginTurn = 0;
    size_t afterLoginEnd = 0;
    bool streamEndAsked = false;  // the time was asked after the stream
    bool streamTold = false;      // onStreamedAfterLogin was told
    // Time requests this session sent, and the client's answers it took:
    // the client answers them in order.
    size_t timeRequestsSent = 0;
    size_t timeRepliesTaken = 0;
    // SimTrickle: due once the login's records went, on once its frame went
    // (nothing else goes from then on),
    // the bytes of the message still to send, and when the next is due.
    bool trickleDue = false;
    bool trickling = false;
    size_t trickleLeft = 0;
    std::chrono::steady_clock::time_point nextTrickle{};
    // With a paced stream: when its first paced message went.
    std::chrono::steady_clock::time_point streamStart{};

    std::string out;
    size_t outOffset = 0;
    bool closeAfterFlush = false;
    SimFrameParser parser;
    // What the client's login gave as its client id.
    std::string clientId;
    std::atomic<bool> done{false};
};

}  // namespace simhub
