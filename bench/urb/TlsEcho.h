#pragma once
// The second baseline: the hub link's bytes without the client. A load
// speaks frames straight over TLS and loopback TCP to a trivial answerer,
// each way as many bytes as the client path puts on the hub link for the
// same transfer (the request frame out, the reply frame back), so the
// client path's ratio to it shows what framing, the protocol handler, the
// driver and their thread hand-offs add to the crypto and TCP no client can
// avoid. The load's end is the client's own TlsChannel, written and read
// as the connection's writer and reader do; the answerer is one thread that
// reads a request and writes its reply from a buffer made once.

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <thread>

#include "bench/urb/UrbLink.h"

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
    std::unique_ptr<TlsChannel> channel_;
    std::thread answerer_;
    std::vector<uint8_t> frame_;   // the writer's
    std::vector<uint8_t> buffer_;  // the reader's
};

}  // namespace urb_bench
