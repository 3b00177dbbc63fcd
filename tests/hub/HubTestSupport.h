#pragma once
// Helpers shared by the hub tests: a connection stand-in for the transport,
// transports over socket pairs, a loopback listener, messages of a given
// size and content.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hub/ProtocolMsg.h"
#include "hub/TCPTransport.h"
#include "hub/TransportOwner.h"
#include "tests/support/WaitUntil.h"

namespace hub_test {

// The marks and answers a Connection would give its transport.
class FakeOwner : public TransportOwner {
public:
    uint16_t getConnectionId() const override { return id; }
    bool isStopping() const override { return stopping; }
    bool isReaderDone() const override { return readerDone; }
    bool isWriterDone() const override { return writerDone; }
    void setErrorMark() override { errorMark = true; }
    wxString getErrorText() const override { return wxString(); }
    bool isHubHidden(const wxString& address, uint32_t port) override;
    void hide(const std::string& address, uint32_t port);
    bool takesMessage(uint8_t type) override { return type != refusedType; }
    void noteReceived() override { ++received; }
    void noteReaderHeld(bool held) override { held ? ++holds : --holds; }

    uint16_t id = 7;
    // Messages of this type are passed over (0: none is).
    std::atomic<uint8_t> refusedType{0};
    // Messages passed over so far; waits of the reader for room under way.
    std::atomic<int> received{0};
    std::atomic<int> holds{0};
    std::atomic<bool> stopping{false};
    std::atomic<bool> readerDone{false};
    std::atomic<bool> writerDone{false};
    std::atomic<bool> errorMark{false};
    std::atomic<int> hiddenQueries{0};

private:
    std::mutex mutex;
    std::set<std::string> hidden;
};

// A TCPTransport whose address list a test chooses, with its descriptor in view.
class TestTransport : public TCPTransport {
public:
    using TCPTransport::ioDescriptor;
    using TCPTransport::TCPTransport;

    // When set, connect uses these addresses instead of a lookup.
    void useAddresses(std::vector<ResolvedAddress> list) {
        fixed = std::move(list);
        useFixed = true;
    }
    void failLookup(int code) { lookupError = code; }
    int lookups = 0;

protected:
    int lookupAddresses(const wxString& service, std::vector<ResolvedAddress>* out,
                        bool* isMac) override;

private:
    std::vector<ResolvedAddress> fixed;
    bool useFixed = false;
    int lookupError = 0;
};

ResolvedAddress loopbackAddress(uint16_t port);

// A listening socket on 127.0.0.1 that accepts only when asked.
class Listener {
public:
    Listener();
    ~Listener();
    uint16_t port() const { return port_; }
    // Whether a connection waits to be accepted (without waiting).
    bool pending() const;
    // The next connection, or -1 after a generous deadline.
    int accept();

private:
    int fd = -1;
    uint16_t port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (connecting is refused).
uint16_t closedPort();

// Two plain transports joined by a socket pair.
std::pair<std::unique_ptr<TestTransport>, std::unique_ptr<TestTransport>> transportPair(
    Application* application);

// A message of the type whose total size (header included) is size; the
// payload is zeros (compressible) or pseudo-random bytes from seed.
ProtocolMsgPtr makeMsg(uint8_t type, uint32_t size, bool compressible, uint32_t seed = 1);
std::string msgText(const ProtocolMsg* msg);

// readMsg with a deadline: when nothing comes in time the transport is
// closed (which wakes the read) and the result is null, so a peer that never
// answers fails a test instead of hanging it.
ProtocolMsgPtr readMsgWithin(
    Transport& transport, std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);

// Reads exactly n bytes from fd (blocking); fewer when the stream ends.
std::string readExactly(int fd, size_t n);
void writeAllTo(int fd, const std::string& bytes);

// A frame as a hub puts it on the stream: its header, then body as given.
std::string frameBytes(uint32_t compressedSize, uint32_t uncompressedSize, const std::string& body);
// The raw LZ4 block of bytes, as a frame's compressed body.
std::string lz4(const std::string& bytes);

}  // namespace hub_test
