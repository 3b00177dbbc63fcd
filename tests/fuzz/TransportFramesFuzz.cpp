// Frames from a hub: arbitrary bytes, arriving in arbitrary pieces over a
// plain or a TLS link, through Transport::readMsg. Every message it accepts
// is framed again the way the client sends, read back, and must come out
// byte for byte the same.

#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hub/GrowableBuffer.h"
#include "hub/Transport.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

// A link whose incoming bytes come from memory, cut into the given pieces
// (cycled), and whose outgoing bytes are kept.
class MemoryTransport : public Transport {
public:
    MemoryTransport(bool secure, std::string incoming, std::vector<size_t> pieces)
        : Transport(nullptr, "fuzz", 1, secure, nullptr),
          incoming_(std::move(incoming)),
          pieces_(std::move(pieces)) {}

    std::string written;

    bool isClosed() override { return false; }
    Status connect() override { return Status(); }
    void close() override {}
    Status upgradeToSecure() override { return Status(); }
    Status checkPeerCert(const wxString&) override { return Status(); }
    wxString getSslPeerInfoString() override { return wxString(); }
    void freeSsl() override {}
    int sslGetError(int) override { return 0; }
    int recv(void* buffer, int length) override { return take(buffer, length); }
    int sslRead(void* buffer, int length) override { return take(buffer, length); }
    int send(const void* buffer, int length) override { return put(buffer, length); }
    int sslWrite(const void* buffer, int length) override { return put(buffer, length); }
    int getPeerName(sockaddr*, socklen_t*) override {
        errno = ENOTCONN;
        return -1;
    }

private:
    int take(void* buffer, int length) {
        if (length <= 0)
            return 0;
        size_t n = std::min(static_cast<size_t>(length), incoming_.size() - offset_);
        if (!pieces_.empty())
            n = std::min(n, pieces_[next_++ % pieces_.size()]);
        std::memcpy(buffer, incoming_.data() + offset_, n);
        offset_ += n;
        return static_cast<int>(n);  // 0 once everything has been read: end of stream
    }
    int put(const void* buffer, int length) {
        written.append(static_cast<const char*>(buffer), static_cast<size_t>(length));
        return length;
    }

    std::string incoming_;
    std::vector<size_t> pieces_;
    size_t offset_ = 0;
    size_t next_ = 0;
};

std::string bytesOf(const ProtocolMsg* msg) {
    return std::string(reinterpret_cast<const char*>(msgBytes(msg)), msgSize(msg));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer toolkit;
    wxLog::EnableLogging(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::FuzzInput input(data, size);
    const bool secure = input.byte() & 1;
    std::vector<size_t> pieces(input.byte() % 8);
    for (size_t& piece : pieces)
        piece = 1 + input.byte();
    MemoryTransport link(secure, input.rest(), pieces);

    // A stream holds at most a few messages of a fuzz input's size; the
    // bound keeps a run from looping on an endless one.
    for (int i = 0; i < 64; ++i) {
        ProtocolMsgPtr msg(link.readMsg());
        if (!msg)
            break;
        const std::string original = bytesOf(msg.get());
        MemoryTransport out(secure, std::string(), {});
        GrowableBuffer frame;
        if (!out.sendMsg(std::move(msg), frame))
            std::abort();  // a message read from a hub always fits a frame
        MemoryTransport back(secure, out.written, pieces);
        ProtocolMsgPtr again(back.readMsg());
        if (!again || bytesOf(again.get()) != original)
            std::abort();
    }
    return 0;
}
