/*
 * Stands in for the client path on the hub link. A load thread writes frames through the client's
 * own TlsChannel, and an answerer thread replies over TLS on a loopback socket pair. sendCommand
 * puts into the frame's header the seqnum, the reply's data and field lengths, and the transfer's
 * length. It sizes the frame as the client path would for the same transfer. The answerer echoes
 * the seqnum and length into a reply of the requested size and sends it from a buffer filled once.
 * readAnswer reads that reply back. A reply is expected after each sendCommand, and readAnswer
 * registers its arrival with the shared ReplyWait.
 */
#include "bench/urb/TlsEcho.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "hub/LittleEndian.h"
#include "hub/TCPTransport.h"
#include "hub/TlsChannel.h"
#include "hub/TransportHeader.h"
#include "tests/support/simhub/SimCertificate.h"
#include "tests/support/simhub/SimulatedHub.h"

namespace urb_bench {

namespace {

// The client path's message sizes for a transfer: the hub's 33-byte header
// and the request's or reply's fields, then the data.
constexpr size_t MESSAGE_HEADER = 33;
// Field byte counts for control and bulk requests and replies. They differ only in what they add
// to the message size.
constexpr size_t CONTROL_REQUEST_FIELDS = 16;
constexpr size_t BULK_REQUEST_FIELDS = 13;
constexpr size_t CONTROL_REPLY_FIELDS = 16;
constexpr size_t BULK_REPLY_FIELDS = 4;
// Where the bench's frames keep what the answerer needs, inside the hub
// message's header. Requests: the seqnum, the reply's data and field
// lengths, the transfer's length. Replies: the seqnum, the field length,
// the transfer's length.
constexpr size_t SEQNUM_AT = TransportHeader::SIZE + 9;
// Consecutive 4-byte little-endian fields. In a reply, the field length takes the request's
// IN_LENGTH_AT slot and the transfer's length takes the request's FIELDS_AT slot.
constexpr size_t IN_LENGTH_AT = SEQNUM_AT + 4;
constexpr size_t FIELDS_AT = IN_LENGTH_AT + 4;
constexpr size_t LENGTH_AT = FIELDS_AT + 4;
constexpr size_t REPLY_FIELDS_AT = SEQNUM_AT + 4;
constexpr size_t REPLY_LENGTH_AT = REPLY_FIELDS_AT + 4;
// As the client's framing does: the header and the message's start share
// one TLS record, the rest goes out from the data itself, and the frame's
// records reach the socket together.
constexpr size_t TLS_RECORD_PAYLOAD = 16 * 1024;
// The answerer clamps a request's in length to this, and its reply buffer is sized for it.
constexpr size_t MAX_REPLY = 8u << 20;

// Example: a bulk request with no OUT data is 33 + 13 = 46 bytes.
size_t requestSize(const UrbCase& c) {
    return MESSAGE_HEADER +
           (c.kind == UrbCase::ControlIn ? CONTROL_REQUEST_FIELDS : BULK_REQUEST_FIELDS) +
           c.outLength();
}

size_t replyFields(const UrbCase& c) {
    return c.kind == UrbCase::ControlIn ? CONTROL_REPLY_FIELDS : BULK_REPLY_FIELDS;
}

bool noDelay(int fd) {
    const int one = 1;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

// A new 2048-bit certificate is made on each start.
SSL_CTX* serverContext(std::string* error) {
    const simhub::SimCertificate made = simhub::makeSimCertificate(2048, "tls-echo");
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!simhub::useSimCertificate(ctx, made)) {
        SSL_CTX_free(ctx);
        *error = "the TLS echo's certificate was refused";
        return nullptr;
    }
    simhub::SimulatedHub::setSessionOptions(ctx);
    return ctx;
}

// Each call asks for at most 1 GiB, because SSL_read takes an int length.
bool sslReadExactly(SSL* ssl, uint8_t* data, size_t size) {
    while (size > 0) {
        const int n = SSL_read(ssl, data, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The hub's context writes record by record (partial writes): each call
// may take only part of what it is given.
bool sslWriteAll(SSL* ssl, const uint8_t* data, size_t size) {
    while (size > 0) {
        const int n = SSL_write(ssl, data, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::unique_ptr<TlsEcho> TlsEcho::start(std::string* error) {
    std::unique_ptr<TlsEcho> echo(new TlsEcho);
    echo->serverCtx_ = serverContext(error);
    if (!echo->serverCtx_)
        return nullptr;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        *error = "the TLS echo cannot listen on loopback";
        if (listener >= 0)
            ::close(listener);
        return nullptr;
    }
    echo->clientFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected =
        ::connect(echo->clientFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Only one connection is ever accepted, so the listener is closed whether or not that
    // succeeded.
    echo->serverFd_ = connected ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    ::close(listener);
    if (echo->serverFd_ < 0) {
        *error = "the TLS echo cannot connect on loopback";
        return nullptr;
    }
    noDelay(echo->clientFd_);
    noDelay(echo->serverFd_);

    // The server SSL passes to the answerer thread, which frees it when it returns.
    SSL* serverSsl = SSL_new(echo->serverCtx_);
    SSL_set_fd(serverSsl, echo->serverFd_);
    // The answerer starts before the client handshake, because the handshake below needs its
    // SSL_accept running at the same time on the other end.
    echo->answerer_ = std::thread([raw = echo.get(), serverSsl] { raw->answer(serverSsl); });

    // The load's end as the client's transport sets it up: the link's
    // context options, non-blocking, every SSL call under the channel's
    // lock, the reader waiting as the connection's reader waits.
    SSL_CTX* clientCtx = SSL_CTX_new(TLS_client_method());
    TCPTransport::setLinkOptions(clientCtx);
    SSL* clientSsl = SSL_new(clientCtx);
    SSL_set_fd(clientSsl, echo->clientFd_);
    SSL_set_connect_state(clientSsl);
    ::fcntl(echo->clientFd_, F_SETFL, ::fcntl(echo->clientFd_, F_GETFL) | O_NONBLOCK);
    echo->channel_ = std::make_unique<TlsChannel>(clientCtx, clientSsl, echo->clientFd_);
    echo->channel_->setReadWait(&echo->replyWait_);
    int sslError = 0;
    bool timedOut = false;
    // On failure the echo is destroyed on return. Its destructor shuts the client socket, which
    // ends the answerer's accept or read so the join returns.
    if (echo->channel_->handshake(10000, &sslError, &timedOut) != 1) {
        *error = "the TLS echo's handshake failed";
        return nullptr;
    }
    return echo;
}

// Shutting the client socket gives the answerer end of stream, so the join cannot hang. The
// channel is reset before its descriptor is closed, and the server context is freed only after the
// thread that used it has ended.
TlsEcho::~TlsEcho() {
    if (clientFd_ >= 0)
        ::shutdown(clientFd_, SHUT_RDWR);
    if (answerer_.joinable())
        answerer_.join();
    channel_.reset();
    if (clientFd_ >= 0)
        ::close(clientFd_);
    if (serverFd_ >= 0)
        ::close(serverFd_);
    SSL_CTX_free(serverCtx_);
}

void TlsEcho::answer(SSL* ssl) {
    pthread_setname_np(pthread_self(), "tls-echo");
    // The request is stored after a gap of TransportHeader::SIZE bytes. This way SEQNUM_AT and the
    // other offsets index it just as they index the sender's whole frame.
    std::vector<uint8_t> request(TransportHeader::SIZE + MESSAGE_HEADER + 64);
    // The replies' bytes, made once: only the frame header and the seqnum
    // change from reply to reply.
    std::vector<uint8_t> reply(TransportHeader::SIZE + MESSAGE_HEADER + CONTROL_REPLY_FIELDS +
                               MAX_REPLY);
    // Fills the reply with fixed filler once, so no reply costs any filling.
    for (size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    if (SSL_accept(ssl) == 1) {
        for (;;) {
            uint8_t raw[TransportHeader::SIZE];
            if (!sslReadExactly(ssl, raw, sizeof raw))
                break;
            const TransportHeader header = TransportHeader::read(raw);
            const size_t size = header.uncompressedSize;
            // A size outside these bounds ends the answerer.
            if (size < MESSAGE_HEADER || size > MAX_REPLY + 1024)
                break;
            if (request.size() < TransportHeader::SIZE + size)
                request.resize(TransportHeader::SIZE + size);
            if (!sslReadExactly(ssl, request.data() + TransportHeader::SIZE, size))
                break;
            // Both clamps keep MESSAGE_HEADER + fields + inLength within the buffer made above.
            // Example: fields 4 and in length 131072 give a message of 33 + 4 + 131072 = 131109
            // bytes.
            const uint32_t inLength =
                std::min<uint32_t>(readLE32(&request[IN_LENGTH_AT]), MAX_REPLY);
            const uint32_t fields =
                std::min<uint32_t>(readLE32(&request[FIELDS_AT]), CONTROL_REPLY_FIELDS);
            TransportHeader out;
            out.uncompressedSize = static_cast<uint32_t>(MESSAGE_HEADER + fields + inLength);
            out.write(reply.data());
            // The seqnum and the transfer's length are copied byte for byte, so they come back
            // exactly as sent.
            std::memcpy(&reply[SEQNUM_AT], &request[SEQNUM_AT], 4);
            writeLE32(&reply[REPLY_FIELDS_AT], fields);
            std::memcpy(&reply[REPLY_LENGTH_AT], &request[LENGTH_AT], 4);
            if (!sslWriteAll(ssl, reply.data(), TransportHeader::SIZE + out.uncompressedSize))
                break;
        }
    }
    SSL_free(ssl);
}

bool TlsEcho::sendCommand(const UrbCase& c, uint32_t seqnum, const std::vector<uint8_t>& outData) {
    const size_t size = requestSize(c);
    const size_t dataAt = size - outData.size();
    // The frame's header and its message's start share one TLS record, so the message's first
    // bytes are capped at one record's payload less the transport header. With no OUT data, dataAt
    // equals size, nothing is copied, and rest is 0.
    const size_t joined = std::min(size, TLS_RECORD_PAYLOAD - TransportHeader::SIZE);
    frame_.assign(TransportHeader::SIZE + joined, 0);
    TransportHeader header;
    header.uncompressedSize = static_cast<uint32_t>(size);
    header.write(frame_.data());
    writeLE32(&frame_[SEQNUM_AT], seqnum);
    writeLE32(&frame_[IN_LENGTH_AT], c.inLength());
    writeLE32(&frame_[FIELDS_AT], static_cast<uint32_t>(replyFields(c)));
    writeLE32(&frame_[LENGTH_AT], c.size);
    // Only OUT data that falls within the joined part is copied into frame_.
    if (joined > dataAt)
        std::memcpy(&frame_[TransportHeader::SIZE + dataAt], outData.data(), joined - dataAt);
    // rest is the OUT data left after the joined part. It goes out as a second iovec pointing into
    // outData, with no copy.
    const size_t rest = size - std::max(joined, dataAt);
    const iovec parts[2] = {{frame_.data(), frame_.size()},
                            {const_cast<uint8_t*>(outData.data() + (outData.size() - rest)), rest}};
    // Set before the write, so the expectation is in place before any reply can come back.
    replyWait_.expectReply();
    // The second part is passed only when there is data left to send.
    return channel_->writeParts(parts, rest != 0 ? 2 : 1) > 0;
}

bool TlsEcho::readAnswer(uint32_t* seqnum, uint64_t* moved) {
    uint8_t raw[TransportHeader::SIZE];
    if (!readExactly(raw, sizeof raw))
        return false;
    const size_t size = TransportHeader::read(raw).uncompressedSize;
    // A reply must hold at least the message header and the bulk reply's fields before its fields
    // are read.
    if (size < MESSAGE_HEADER + BULK_REPLY_FIELDS)
        return false;
    if (buffer_.size() < size)
        buffer_.resize(size);
    if (!readExactly(buffer_.data(), size))
        return false;
    *seqnum = readLE32(&buffer_[SEQNUM_AT - TransportHeader::SIZE]);
    const size_t fields = readLE32(&buffer_[REPLY_FIELDS_AT - TransportHeader::SIZE]);
    // Rejects a reply whose stated field length reaches past its message.
    if (size < MESSAGE_HEADER + fields)
        return false;
    *moved = readLE32(&buffer_[REPLY_LENGTH_AT - TransportHeader::SIZE]);
    replyWait_.replyReceived();
    return true;
}

// Loops over reads on the channel. Each call asks for at most 1 GiB because the read length is an
// int. A result of 0 or less fails.
bool TlsEcho::readExactly(uint8_t* data, size_t size) {
    while (size > 0) {
        const int n = channel_->read(data, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace urb_bench
