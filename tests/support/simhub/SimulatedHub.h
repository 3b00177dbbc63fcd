#pragma once
// A hub on loopback for tests and manual runs: plain TCP or TLS (a
// self-signed RSA-2048 certificate made when none is given), speaking the hub
// protocol from the hub's side: the login reply, ping replies, time
// requests, device and group records, bind and unbind acknowledgements
// (with the results each device or group is set to give), device passwords
// and notices, with switches for the faults a real hub or network can show.
// Devices and groups change on the hub's side too: added, changed, removed
// or taken by another client, each told to every client as a hub tells it.

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hub/ProtocolMsg.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/simhub/SimHubAdmin.h"
#include "tests/support/simhub/SimHubInventory.h"
#include "tests/support/simhub/SimHubOptions.h"
#include "tests/support/simhub/SimHubUsbDevices.h"

namespace simhub {

class SimHubSession;

// OpenSSL writes to its socket without MSG_NOSIGNAL, so a peer that has gone
// raises SIGPIPE. The client process ignores it (its application object does
// so at start); a test process that runs TLS links must do the same.
void ignoreSigpipe();

class SimulatedHub {
public:
    // Listening (and serving on its own threads) on return; null with *error
    // set when the socket or the TLS identity cannot be set up.
    static std::unique_ptr<SimulatedHub> start(SimHubOptions options, std::string* error);
    // How a session's TLS context reads and writes (read-ahead, its buffer,
    // partial writes); the urb bench's TLS echo answers with the same.
    static void setSessionOptions(SSL_CTX* ctx);
    ~SimulatedHub();
    SimulatedHub(const SimulatedHub&) = delete;
    SimulatedHub& operator=(const SimulatedHub&) = delete;

    uint16_t port() const { return port_; }
    const SimHubOptions& options() const { return options_; }
    // The certificate the hub presents, in PEM.
    const std::string& certificatePem() const { return options_.certificatePem; }

    // Connections taken so far, and TLS handshakes completed.
    size_t acceptedCount() const;
    size_t handshakeCount() const;
    // PEM of the certificate the last TLS client presented (empty: none).
    std::string lastClientCertificatePem() const;
    // Messages received, by type (echoed types are counted, not kept; with
    // keepReceived off, none is kept).
    size_t receivedCount(uint8_t type) const;
    std::vector<std::string> received(uint8_t type) const;
    // The most answer bytes any session has held ready for a client that
    // had not read them yet.
    size_t largestBacklog() const { return largestBacklog_.load(); }
    // Why the last session ended on a bad frame from the client.
    std::string lastBadFrame() const;
    // Waits (without pumping anything) until the condition holds.
    bool waitForReceived(uint8_t type, size_t count,
                         std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);
    bool waitForAccepted(size_t count,
                         std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);
    // The hub finishes its side of a handshake after the client does.
    bool waitForHandshakes(size_t count,
                           std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);

    // Sends to every live session: a message (framed as the hub frames), or
    // bytes exactly as given.
    void sendToAll(const ProtocolMsg* msg);
    void sendRawToAll(const std::string& bytes, bool closeAfter = false);

    // Changes on the hub's side, each followed by the records a hub sends.
    // A device or group not known yet is added; one that is known replaced.
    void updateDevice(const SimDevice& device);
    void updateGroup(const SimGroup& group);
    // The record with use state 0, and the hub forgets it.
    void removeDevice(uint32_t address);
    void removeGroup(uint8_t group);
    // Another client takes it: the unbind notice (result 2) to whoever held
    // it, then the record showing it in use by that client.
    void giveDeviceToAnotherClient(uint32_t address);
    void giveGroupToAnotherClient(uint8_t group);
    // The devices and groups as they are now.
    std::vector<SimDevice> currentDevices() const { return inventory.devices(); }
    std::vector<SimGroup> currentGroups() const { return inventory.groups(); }
    // A storm of device records to every client, as fast as each one reads
    // them, for `length` and until each client was sent at least `least`
    // (a client slowed by a busy machine gets as many records as an idle
    // one): they go round the hub's devices, each one free on one turn and
    // in use by another client on the next, so no two records of a device
    // in a row say the same. The records sent so far, and the end of every
    // storm.
    void flood(std::chrono::milliseconds length, size_t least = 0);
    size_t floodRecordsSent() const;
    bool waitForFloodEnd(std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);
    // Remote administration: sends the package (under the hub's current
    // administrator password) to every client; what arrived, deciphered.
    void sendAdminPackage();
    const SimHubAdmin& administration() const { return admin; }
    // Waits until `count` answers of SimAdminOptions::unasked have gone.
    bool waitForUnaskedAnswers(
        size_t count, std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);

    // Ends every session and stops listening; joins every thread.
    void stop();

    // For sessions: the framed answer to one client message. clientId: the
    // id the session's login gave (a bind names it as the holder's).
    std::string respond(const ProtocolMsg* msg, const std::string& clientId, bool* closeAfter);
    void noteHandshake(SSL* ssl);
    void noteBadFrame(const std::string& why);
    void noteFloodRecords(size_t count, bool ended);
    void noteBacklog(size_t bytes);
    // What a session sends after a login's records as fast as the client
    // reads it (texts for the user, the administration package again): how
    // many messages, and the framed message of each turn.
    size_t streamAfterLogin() const;
    std::string streamedAfterLogin(size_t turn) const;
    // With holdStream: whether what goes after a login may go now, and
    // letting it go, in every session now and for every later login.
    bool streamReleased() const { return !options_.holdStream || streamReleased_.load(); }
    void releaseStream();

private:
    explicit SimulatedHub(SimHubOptions options);
    bool listen(std::string* error);
    bool makeTlsContext(std::string* error);
    void acceptThreadRoutine();
    // Joins and drops the sessions that have ended (mutex held).
    void reapFinishedSessions();
    std::string frame(const ProtocolMsg* msg) const;
    std::string loginAnswer(bool* closeAfter);
    std::string recordsAfterLogin();
    // Frames the texts of every turn and a package sent as it is, once.
    void frameStream();
    std::shared_ptr<const std::string> frameText(const SimTexts& texts, const std::string& kind,
                                                 size_t turn,
                                                 ProtocolMsgPtr (*build)(const std::string&)) const;
    std::string frameAll(const SimHubInventory::Messages& msgs) const;
    // Sends the unasked answers at their pace, until all are out or the hub
    // stops.
    void sendUnaskedAnswers();

    SimHubOptions options_;
    int listenFd = -1;
    int wakeFd = -1;
    uint16_t port_ = 0;
    SSL_CTX* ctx = nullptr;
    std::thread acceptThread;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<SimHubSession>> sessions;
    std::vector<std::thread> sessionThreads;
    size_t accepted = 0;
    size_t handshakes = 0;
    std::string clientCertificatePem;
    std::map<uint8_t, size_t> receivedCounts;
    std::map<uint8_t, std::vector<std::string>> receivedMessages;
    std::string badFrame;
    size_t floodSent = 0;
    std::atomic<size_t> largestBacklog_{0};
    std::atomic<bool> streamReleased_{false};
    // What goes after a login, framed before the hub listens: the texts of
    // each turn, and a package sent as it is (null when it is enciphered
    // anew under the password of the moment).
    std::vector<std::shared_ptr<const std::string>> textFrames_;
    std::shared_ptr<const std::string> packageFrame_;
    size_t floodsRunning = 0;
    bool stopped = false;
    std::thread unaskedThread;  // started by the first remote execution
    size_t unaskedSent = 0;
    // Use states change with binds; the options keep what the hub started with.
    SimHubInventory inventory;
    SimHubUsbDevices usbDevices;
    SimHubAdmin admin;
};

}  // namespace simhub
