#pragma once
// The second baseline: the hub link's bytes without the client. A load
// speaks frames straight over TLS and loopback TCP to a trivial answerer,
// each way as many bytes as the client path puts on the hub link for the
// same transfer (the request frame out, the reply frame back), so the
// client path's ratio to it shows what framing, the protocol handler, the
// driver and their thread hand-offs add to the crypto and TCP no client can
// avoid.
//
// Both ends are set up as the two ends of the client path's hub link, so
// the floor is the link the client itself gets. The load's end is the
// client's own TlsChannel on a context with the transport's options
// (TCPTransport::setLinkOptions: versions, cipher list, read-ahead into a
// 128 KiB buffer), a non-blocking socket with TCP_NODELAY, the channel's
// write buffer, and the reader waiting for replies as the connection's
// reader does (ReplyWait); it is written and read as the connection's
// writer and reader do. The answerer is one thread with the simulated
// hub's context (SimulatedHub::setSessionOptions: read-ahead into a
// 128 KiB buffer) on a TCP_NODELAY socket; it reads a request whole and
// writes its reply, from a buffer made once, as a hub session writes its
// answers.

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <thread>

#include "bench/urb/UrbLink.h"
#include "hub/ReplyWait.h"

class TlsChannel;

namespace urb_bench {

class TlsEcho : public UrbLink {
public:
    // Listens on loopback, connects and completes the handshake; *error
    // says why when it returns null.
    static std::unique_ptr<TlsEcho> start(std::string* error);
    ~TlsEcho() override;

    bool sendCommand(const UrbCase& c, uint32_t seqnum,
                     const std::vector<uint8_t>& outData) override;
    bool readAnswer(uint32_t* seqnum, uint64_t* moved) override;

private:
    TlsEcho() = default;
    void answer(SSL* ssl);
    bool readExactly(uint8_t* data, size_t size);

    int clientFd_ = -1;
    int serverFd_ = -1;
    SSL_CTX* serverCtx_ = nullptr;
    ReplyWait replyWait_;  // outlives channel_, which waits on it
    std::unique_ptr<TlsChannel> channel_;
    std::thread answerer_;
    std::vector<uint8_t> frame_;   // the writer's
    std::vector<uint8_t> buffer_;  // the reader's
};

}  // namespace urb_bench
