#pragma once
// What a simulated hub is and how it misbehaves.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/simusb/SimUsbDevice.h"

namespace simhub {

enum class SimHubFault {
    None,
    GoSilent,          // reads everything, answers nothing
    StallHandshake,    // TLS: takes the TCP connection, never answers the handshake
    NeverAnswerLogin,  // answers everything but the login
    OversizedFrame,    // answers the login with a frame header above the size limit
    ShortFrame,        // ... with a frame too short for a message header
    BadLz4,            // ... with a compressed body that is not LZ4
    LengthMismatch,    // ... with a frame whose size disagrees with its payloadLength
    CloseMidFrame,     // ... with part of a frame, then closes the connection
    StopReading,       // never reads after the handshake
    // Answers the login, then reads nothing more and sends time requests as
    // fast as the client takes them: a hub whose receiving side hangs.
    StopReadingAfterLogin,
    // Once the client has taken the login and the records after it, resets
    // the connection: a hub that keeps dropping its clients, which connect
    // again at their next refresh.
    ResetAfterLogin,
};

// Who holds a device or group, as the hub's records name the holder.
struct SimHolder {
    // The holder's connection (zero: none). A bind by the client under test
    // sets the hub's own login id, which is the id its client reports as its
    // connection's.
    std::array<uint8_t, 16> uuid{};
    std::string clientId;  // as the holder's login gave it
    std::array<uint8_t, 4> ip{};
    std::string hostname;
};

// The unique id a hub reports for another client's connection: a device or
// group bound to it is in use, and not by the client under test. The hub
// refuses binds of it while that client holds it.
constexpr std::array<uint8_t, 16> OTHER_CLIENT_UUID{
    {0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 1, 1, 1, 1, 1, 1, 1, 1}};
// ... and how the hub names that client.
constexpr const char* OTHER_CLIENT_ID = "other-client";
constexpr std::array<uint8_t, 4> OTHER_CLIENT_IP{{127, 0, 0, 7}};
constexpr const char* OTHER_CLIENT_HOSTNAME = "other-host";
inline SimHolder otherClient() {
    return SimHolder{OTHER_CLIENT_UUID, OTHER_CLIENT_ID, OTHER_CLIENT_IP, OTHER_CLIENT_HOSTNAME};
}

struct SimDevice {
    uint32_t address = 1;
    uint8_t group = 0;
    uint16_t idVendor = 0x1234;
    uint16_t idProduct = 0x5678;
    std::string vendor = "Sim Vendor";
    std::string product = "Sim Device";
    std::string serial = "SERIAL1";
    std::string nickname;
    uint8_t state = 1;       // use-state byte: 0 gone, 1 free, 3 in use
    int32_t bindResult = 1;  // what MSG_DEVICE_BIND_ACK answers
    // A device with a password answers a bind with -7 (password needed)
    // until MSG_DEVICE_PASSWORD carries the MD5 of this text.
    std::string password;
    int32_t unbindResult = 0;  // what MSG_DEVICE_UNBIND_ACK answers
    // False: binds are taken in and never answered, as by a hub that hangs.
    bool answersBinds = true;
    SimHolder holder;
};

struct SimGroup {
    uint8_t group = 0;
    uint8_t state = 1;
    std::string nickname;
    uint32_t portmask = 0;
    int32_t bindResult = 1;
    int32_t unbindResult = 0;
    bool answersBinds = true;  // as for a device
    SimHolder holder;
};

// Remote administration (SimHubAdmin.h).
struct SimAdminOptions {
    // The administrator password (empty is a password too).
    std::string password;
    // The package's plaintext (adminDocument), enciphered under the
    // password when sent. Empty: the hub offers no administration and
    // ignores administration requests.
    std::string document;
    // The package exactly as sent (enciphered already, or not; empty too),
    // in place of the enciphered document.
    std::optional<std::string> package;
    bool sendPackageAfterLogin = false;
    // How often the package goes after each login: more than once is a hub
    // that keeps sending it.
    size_t packageCopies = 1;
    // The result for each command; other commands get defaultResult.
    std::map<std::string, std::string> results;
    std::string defaultResult = "OK";
    // Also told every line of the administration log as it is written (on
    // a session's thread).
    std::function<void(const std::string& line)> logSink;
    // Answers nobody asked for, as from a hub that calls the script back
    // of its own accord: once the hub has answered its first remote
    // execution, `count` answers naming `callback`, their results numbered
    // "1", "2", ... and no data, one every `interval`, to every client.
    struct UnaskedAnswers {
        std::string callback;
        size_t count = 0;
        std::chrono::milliseconds interval{10};
    };
    UnaskedAnswers unasked;
};

// Texts for the user that the hub sends after the login's records: `count`
// of them, each `bytes` bytes long (its terminating 0 not counted), begun by
// its kind and number ("Server message 1 ", "Notice 1 ") and filled up with
// digits; or, when `text` is set, each exactly that text. They go as fast as
// the client reads them, LZ4-compressed like any message.
struct SimTexts {
    SimTexts() = default;
    SimTexts(size_t count, uint32_t bytes, bool repeated = false)
        : count(count), bytes(bytes), repeated(repeated) {}

    size_t count = 0;
    uint32_t bytes = 0;
    // Every text is the first one again, framed once: a flood that costs
    // the hub next to nothing, so that a bench beside it measures the client.
    bool repeated = false;
    std::string text;
};

// A hub behind a slow link that keeps asking: it reads at most
// readBytesPerSecond of what the client sends (0: all that comes), sends at
// most sendBytesPerSecond of its own (0: as fast as the client reads; what
// it sends waits in line behind a large answer, its ping replies too, as on
// a real link) and sends timeRequestsPerSecond time requests each second (0:
// none of its own accord), from the login on, or with fromFirstBind from the
// client's first use of a device on, so the device can be taken before the
// link fills.
struct SimSlowLink {
    uint32_t readBytesPerSecond = 0;
    uint32_t sendBytesPerSecond = 0;
    uint32_t timeRequestsPerSecond = 0;
    bool fromFirstBind = false;
};

// A hub that begins a message and never finishes it: once a login's records
// have gone (and with holdStream, once the stream is released), a frame
// announcing a message of `bytes` (with `compressed`, a
// compressed body of that many bytes; else the message itself, whose own
// header goes with the frame's), then one byte of the rest every `every`,
// each byte a TLS record of its own. From the frame on the hub sends
// nothing else, its ping replies neither: the bytes keep coming, the
// message never does. 0 bytes: no such message.
struct SimTrickle {
    uint32_t bytes = 0;
    bool compressed = false;
    std::chrono::milliseconds every{1000};
};

struct SimHubOptions {
    bool tls = true;
    std::string listenAddress = "127.0.0.1";
    uint16_t port = 0;  // 0: any free port
    // TCP's largest segment on the hub's connections (TCP_MAXSEG), as on a
    // real network; 0 keeps the system's (some 64 KiB on loopback).
    int maxSegment = 0;

    // Identity, as the login reply carries it.
    uint8_t protocolVersion = 8;
    std::string name = "SimHub";
    std::string serial = "SIM-0001";
    std::array<uint8_t, 16> uuid{
        {0x53, 0x49, 0x4d, 0x48, 0x55, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    uint8_t major = 4;
    uint8_t minor = 2;
    uint8_t revision = 1;
    bool remoteAdmin = false;
    std::string model = "Simulated Hub";
    std::string interfaceName = "eth0";
    int32_t serverError = 0;
    std::string buildString = "simhub 1";
    uint32_t loginReplyPayloadLength = 802;

    std::vector<SimDevice> devices;
    std::vector<SimGroup> groups;
    // Devices (by address) that are simulated USB devices: their bind
    // acknowledgements carry their descriptors, and they answer transfers.
    std::map<uint32_t, testing_support::SimUsbDeviceConfig> usbDevices;
    // After MSG_LOGIN_COMPLETE: one record per group and device, then
    // (when asked) a time request.
    bool sendRecordsAfterLogin = true;
    bool sendTimeRequestAfterLogin = false;
    // Then these texts: server messages (a box each), then notices.
    SimTexts serverMessages;
    SimTexts notices;
    // What goes after a login's records (the texts, the administration
    // package and its copies) waits until releaseStream, so a client can be
    // measured with its hubs logged in before they flood it.
    bool holdStream = false;
    // At most this many of those messages go each second, evenly (0: as
    // fast as the client reads them), as from a hub that keeps sending at
    // its own pace; the first streamPacedAfter of them go at once.
    uint32_t streamPerSecond = 0;
    size_t streamPacedAfter = 0;
    // Messages of these types are sent back unchanged (and not kept).
    std::set<uint8_t> echoTypes;
    // False: received messages are only counted, never kept, so a long run
    // of transfers neither grows the hub nor costs it a copy of each.
    bool keepReceived = true;
    // Messages longer than this go LZ4-compressed when that makes them smaller.
    uint32_t compressAbove = 384;
    // Told of each ping as it arrives (on a session's thread).
    std::function<void()> onPing;
    // Told of each login the client completes (MSG_LOGIN_COMPLETE; on a
    // session's thread).
    std::function<void()> onLoginComplete;
    // Told when the client has read all a session sends after a login's
    // records (texts, packages): the session asks the time after the last
    // of it, and the client's answer comes after it has read the rest (on
    // the session's thread).
    std::function<void()> onStreamedAfterLogin;

    SimAdminOptions admin;
    SimSlowLink slowLink;
    SimTrickle trickle;

    SimHubFault fault = SimHubFault::None;

    // TLS identity in PEM; a fresh RSA-2048 certificate when empty.
    std::string certificatePem;
    std::string keyPem;
    // The hub context's security level; -1 keeps OpenSSL's default.
    int securityLevel = -1;
};

}  // namespace simhub
