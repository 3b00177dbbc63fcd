#include "hub/Transport.h"

#include <arpa/inet.h>
#include <lz4.h>
#include <netinet/in.h>
#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/Application.h"
#include "core/ConfigKeys.h"
#include "core/HubLineKind.h"
#include "core/HubMemory.h"
#include "core/LogHubLine.h"
#include "hub/MessageRoom.h"
#include "hub/TransportHeader.h"
#include "hub/TransportOwner.h"

namespace {
// The most plaintext one TLS record carries.
constexpr uint64_t TLS_RECORD_PAYLOAD = 16 * 1024;
static_assert(hub_memory::kLargestBytes == MAX_MESSAGE_SIZE,
              "the pools' largest message is the frame's");

// The monotonic clock of the connection's keep-alive, in nanoseconds.
int64_t paceClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

Transport::Transport(Application* application, const wxString& host, uint32_t port, bool secure,
                     const uint8_t* transportId)
    : host(host.wc_str()), port(port), secure(secure), application(application) {
    long limit = readSetting(application, config::kCompressionLimit);
    // A negative or huge setting must not turn into a wrapped unsigned limit.
    if (limit < 0)
        limit = 0;
    if (limit > static_cast<long>(MAX_MESSAGE_SIZE))
        limit = MAX_MESSAGE_SIZE;
    compressionLimit = static_cast<uint32_t>(limit);
    if (transportId) {
        std::memcpy(this->transportId, transportId, sizeof this->transportId);
    } else {
        std::memset(this->transportId, 0, sizeof this->transportId);
    }
    std::memset(&peerAddress, 0, sizeof peerAddress);
}

Transport::~Transport() = default;

uint16_t Transport::connectionIdForLog() const {
    return connection ? connection->getConnectionId() : 0;
}

void Transport::logLinkLine(HubLineKind kind, wxLogLevel level, const wxString& text,
                            const char* file, int line, const char* function) const {
    logHubLine(kind, connection ? connection->lineSource() : HubLineSource{}, level, text, file,
               line, function);
}

void Transport::logLinkEnd(HubLineKind kind, wxLogLevel level, const wxString& text,
                           const char* file, int line, const char* function) const {
    HubLineSource from = connection ? connection->lineSource() : HubLineSource{};
    from.item = HubLineSource::kLinkEnd;
    logHubLine(kind, from, level, text, file, line, function);
}

namespace {
// Large messages whose start does not compress (USB data that is already
// compressed or encrypted) are sent raw without running LZ4 over all of
// them: a trial on a sample costs a small fraction of the full attempt, and
// a raw body is always a valid frame for the hub.
constexpr uint64_t kTrialAbove = 16 * 1024;
constexpr int kTrialSample = 4 * 1024;

bool worthCompressing(const uint8_t* bytes, uint64_t size) {
    if (size <= kTrialAbove)
        return true;
    thread_local std::vector<char> scratch(LZ4_compressBound(kTrialSample));
    const int compressed =
        LZ4_compress_default(reinterpret_cast<const char*>(bytes), scratch.data(), kTrialSample,
                             static_cast<int>(scratch.size()));
    // Less than 3% saved on the sample: the whole message would not pay.
    return compressed > 0 && compressed < kTrialSample - kTrialSample / 32;
}
}  // namespace

bool Transport::sendMsg(ProtocolMsgPtr owned, GrowableBuffer& frameBuffer) {
    const ProtocolMsg* msg = owned.get();
    const uint64_t size = msgSize(msg);
    if (size > MAX_MESSAGE_SIZE) {
        if (connection)
            connection->setErrorMark();
        wxLogError("Msg too big (%llu bytes) to send!", static_cast<unsigned long long>(size));
        return false;
    }
    // Room for the header and the raw message; LZ4 is only accepted when its
    // block fits into the same room, so one size serves both forms.
    if (!frameBuffer.reserve(TransportHeader::SIZE + size)) {
        wxLogError("Out of memory framing a message of %llu bytes",
                   static_cast<unsigned long long>(size));
        return false;
    }
    TransportHeader header;
    header.uncompressedSize = static_cast<uint32_t>(size);
    uint8_t* body = frameBuffer.data() + TransportHeader::SIZE;
    if (size > compressionLimit && worthCompressing(msgBytes(msg), size)) {
        const int compressed = LZ4_compress_default(reinterpret_cast<const char*>(msgBytes(msg)),
                                                    reinterpret_cast<char*>(body),
                                                    static_cast<int>(size), static_cast<int>(size));
        if (compressed > 0)
            header.compressedSize = static_cast<uint32_t>(compressed);
    }
    header.write(frameBuffer.data());

    if (ReplyWait::isTransferRequest(msgType(msg))) {
        replyRoom.asked(msg);
        replyWait.expectReply();
    }
    int result;
    if (header.compressedSize != 0) {
        result = writeAll(frameBuffer.data(), TransportHeader::SIZE + header.compressedSize);
    } else {
        // A raw body goes out from the message itself. TLS cannot gather, so
        // there the header and the message's start fill one record together
        // and the rest follows from the message: at most a record is copied,
        // the records are those of a frame written in one piece, and they
        // reach the socket together.
        const uint64_t joined =
            secure ? std::min(size, TLS_RECORD_PAYLOAD - TransportHeader::SIZE) : 0;
        std::memcpy(body, msgBytes(msg), joined);
        result = writeAll(frameBuffer.data(), static_cast<uint32_t>(TransportHeader::SIZE + joined),
                          msgBytes(msg) + joined, static_cast<uint32_t>(size - joined));
    }
    if (result > 0)
        return true;
    if (!(connection && connection->isReaderDone()))
        safe_report_errors(result, "tx");
    return false;
}

ProtocolMsgPtr Transport::readMsg() {
    for (;;) {
        uint8_t raw[TransportHeader::SIZE];
        const int result = readAll(raw, sizeof raw);
        if (result <= 0) {
            if (!(connection && connection->isWriterDone()))
                safe_report_errors(result, "rx msg");
            return nullptr;
        }
        const TransportHeader header = TransportHeader::read(raw);
        if (header.compressedSize > MAX_MESSAGE_SIZE ||
            header.uncompressedSize > MAX_MESSAGE_SIZE) {
            logLinkLine(HubLineKind::ConnectionError, wxLOG_Error,
                        wxString::Format("Data stream corruption, compressedSize=%u, "
                                         "uncompressedSize=%u",
                                         header.compressedSize, header.uncompressedSize));
            return nullptr;
        }
        // A frame too short for a header holds no message at all.
        if (header.uncompressedSize < PROTOCOL_HEADER_SIZE) {
            logLinkLine(HubLineKind::ConnectionError, wxLOG_Error,
                        wxString::Format("Bad protocol message length (got %u, expected at "
                                         "least %u)",
                                         header.uncompressedSize, PROTOCOL_HEADER_SIZE));
            return nullptr;
        }
        bool passedOver = false;
        ProtocolMsgPtr msg = readBody(header.compressedSize, header.uncompressedSize, &passedOver);
        if (passedOver)
            continue;
        if (msg && ReplyWait::isTransferReply(msgType(msg.get())))
            replyWait.replyReceived();
        return msg;
    }
}

bool Transport::stopsWaiting() const {
    return connection && connection->isStopping();
}

void Transport::noteWaiting(bool waiting) {
    if (connection)
        connection->noteReaderHeld(waiting);
}

bool Transport::takesRoom(hub_memory::Pool& pool, uint64_t bytes) {
    return pool.take(
        static_cast<size_t>(bytes), [this] { return stopsWaiting(); },
        [this](bool waiting) { noteWaiting(waiting); });
}

bool Transport::readParts(uint8_t* into, uint32_t from, uint32_t size, MessageRoom* room) {
    messagePace.begins(size);
    messagePace.received(from);
    struct Ends {
        MessagePace& pace;
        ~Ends() { pace.ends(); }
    } ends{messagePace};
    const auto stop = [this] { return stopsWaiting(); };
    const auto waiting = [this](bool held) { noteWaiting(held); };
    uint32_t at = from;
    do {
        const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(
            size, (uint64_t{at} / MessagePace::kPartBytes + 1) * MessagePace::kPartBytes));
        // The part's room first, then its bytes are due: a wait for room is
        // the client's, not the hub's.
        if (room && !room->holdUpTo(end, stop, waiting))
            return false;
        if (end > at) {
            messagePace.partBegins(paceClockNs());
            if (!readRest(into + at, end - at))
                return false;
        }
        at = end;
    } while (at < size);
    if (room)
        room->partsDone();
    return true;
}

bool Transport::readRest(uint8_t* into, uint32_t length) {
    if (length == 0)
        return true;
    const int result = readAll(into, length);
    if (result > 0)
        return true;
    if (!(connection && connection->isWriterDone()))
        safe_report_errors(result, "rx data");
    return false;
}

bool Transport::passOver(uint32_t length) {
    // Read and dropped a piece at a time: nothing of it is held.
    const uint32_t piece = std::min<uint32_t>(length, kKeptRecvBytes);
    if (!recvBuffer.reserve(piece)) {
        logLinkLine(HubLineKind::ConnectionError, wxLOG_Error,
                    wxString::Format("Out of memory for a frame of %u bytes", piece));
        return false;
    }
    while (length > 0) {
        const uint32_t now = std::min(length, piece);
        if (!readRest(recvBuffer.data(), now))
            return false;
        length -= now;
    }
    return true;
}

bool Transport::takesMessage(const uint8_t* head) {
    return !connection || connection->takesMessage(head[MSG_OFFSET_TYPE]);
}

bool Transport::lengthMatches(const ProtocolMsg* msg, uint32_t uncompressedSize) const {
    const uint64_t expected = msgSize(msg);
    if (expected == uncompressedSize)
        return true;
    logLinkLine(HubLineKind::ConnectionError, wxLOG_Error,
                wxString::Format("Bad protocol message length (got %u, expected %llu)",
                                 uncompressedSize, static_cast<unsigned long long>(expected)));
    return false;
}

ProtocolMsgPtr Transport::readBody(uint32_t compressedSize, uint32_t uncompressedSize,
                                   bool* passedOver) {
    uint8_t head[PROTOCOL_HEADER_SIZE];
    if (compressedSize == 0) {
        // The header first: a message nobody would take is read and dropped
        // piece by piece, the rest straight into the message's own block.
        if (!readRest(head, PROTOCOL_HEADER_SIZE))
            return nullptr;
        if (!takesMessage(head)) {
            *passedOver = passOver(uncompressedSize - PROTOCOL_HEADER_SIZE);
            return nullptr;
        }
        ProtocolMsgPtr msg = newBlock(head, uncompressedSize, false);
        if (!msg)
            return nullptr;
        std::memcpy(msgBytes(msg.get()), head, PROTOCOL_HEADER_SIZE);
        // Anything but a reply the client asked for takes its room as its
        // bytes come.
        std::optional<MessageRoom> room;
        if (msg.get_deleter().charge == 0)
            room.emplace(hub_memory::messages(), uncompressedSize);
        if (!readParts(msgBytes(msg.get()), PROTOCOL_HEADER_SIZE, uncompressedSize,
                       room ? &*room : nullptr))
            return nullptr;
        if (room) {
            msg.get_deleter().charge = room->handOver();
            msg.get_deleter().pool = &hub_memory::messages();
        }
        if (!lengthMatches(msg.get(), uncompressedSize))
            return nullptr;
        return msg;
    }

    // A compressed body larger than the buffer a link keeps holds room in
    // the pool of such bodies while it is read (a part at a time as its
    // bytes come) and decompressed, and its buffer goes once it is. One that
    // may be a reply the client asked for holds room of the link's reply
    // room instead, where there is some: it does not wait behind other
    // hubs' bodies.
    struct BodyBuffer {
        Transport& transport;
        size_t ofReplyRoom = 0;
        ~BodyBuffer() {
            transport.recvBuffer.shrinkTo(kKeptRecvBytes);
            if (ofReplyRoom != 0)
                transport.replyRoom.giveBackBodyRoom(ofReplyRoom);
        }
    } bodyBuffer{*this};
    std::optional<MessageRoom> bodyRoom;
    if (compressedSize > kKeptRecvBytes) {
        if (replyRoom.takeBodyRoom(compressedSize, uncompressedSize))
            bodyBuffer.ofReplyRoom = compressedSize;
        else
            bodyRoom.emplace(hub_memory::bodies(), compressedSize);
    }
    // Mapped apart from the heap when large: only what the bytes fill is held.
    if (!recvBuffer.reserve(compressedSize)) {
        logLinkLine(HubLineKind::ConnectionError, wxLOG_Error,
                    wxString::Format("Out of memory for a frame of %u bytes", compressedSize));
        return nullptr;
    }
    if (!readParts(recvBuffer.data(), 0, compressedSize, bodyRoom ? &*bodyRoom : nullptr))
        return nullptr;
    const char* body = reinterpret_cast<const char*>(recvBuffer.data());
    // Only the message's header is decompressed to begin with: a message
    // nobody would take is not decompressed at all.
    const int headBytes = LZ4_decompress_safe_partial(
        body, reinterpret_cast<char*>(head), static_cast<int>(compressedSize),
        static_cast<int>(PROTOCOL_HEADER_SIZE), static_cast<int>(PROTOCOL_HEADER_SIZE));
    if (headBytes != static_cast<int>(PROTOCOL_HEADER_SIZE)) {
        logLinkLine(HubLineKind::ConnectionError, wxLOG_Error,
                    wxString::Format("Message decompression error (%d:%d:%d)",
                                     static_cast<int>(uncompressedSize),
                                     static_cast<int>(compressedSize), headBytes));
        return nullptr;
    }
    if (!takesMessage(head)) {
        *passedOver = true;
        return nullptr;
    }
    // The body came whole: the message fills its room at once.
    ProtocolMsgPtr msg = newBlock(head, uncompressedSize, true);
    if (!msg)
        return nullptr;
    const int produced =
        LZ4_decompress_safe(body, reinterpret_cast<char*>(msgBytes(msg.get())),
                            static_cast<int>(compressedSize), static_cast<int>(uncompressedSize));
    // Fewer bytes than announced would leave the message's tail unwritten.
    if (produced != static_cast<int>(uncompressedSize)) {
        logLinkLine(HubLineKind::ConnectionError, wxLOG_Error,
                    wxString::Format("Message decompression error (%d:%d:%d)",
                                     static_cast<int>(uncompressedSize),
                                     static_cast<int>(compressedSize), produced));
        return nullptr;
    }
    if (!lengthMatches(msg.get(), uncompressedSize))
        return nullptr;
    return msg;
}

ProtocolMsgPtr Transport::newBlock(const uint8_t* head, uint32_t size, bool whole) {
    // The receiver keeps the message, so it gets its own block at once,
    // holding its room until it goes.
    hub_memory::Pool* pool = &hub_memory::replies();
    if (!replyRoom.claim(head, size)) {
        pool = &hub_memory::messages();
        if (!whole)
            pool = nullptr;
        else if (!takesRoom(*pool, size))
            return nullptr;
    }
    ProtocolMsgPtr msg = allocProtocolMsg(size);
    if (!msg) {
        if (pool)
            pool->giveBack(size);
        logLinkLine(HubLineKind::ConnectionError, wxLOG_Error,
                    wxString::Format("Out of memory for a message of %u bytes", size));
        return nullptr;
    }
    if (pool) {
        msg.get_deleter().charge = size;
        msg.get_deleter().pool = pool;
    }
    return msg;
}

int Transport::readAll(void* buffer, uint32_t length) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    int result = 0;
    uint32_t count = 0;
    while (count < length) {
        if (connection && connection->isStopping())
            return result;
        const uint32_t remaining = length - count;
        // A plain read waits for all it asks for (TCPTransport receives with
        // MSG_WAITALL), so it asks for a TLS record's worth at most: it
        // returns as often as a TLS read does, and so tells the owner that
        // bytes came while a large body arrives.
        const int r =
            secure ? sslRead(bytes + count, static_cast<int>(remaining))
                   : recv(bytes + count,
                          static_cast<int>(std::min<uint64_t>(remaining, TLS_RECORD_PAYLOAD)));
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;  // receive time-out
        if (r <= 0)
            return r;
        // Bytes came: the hub is alive, however long its message takes on
        // a slow link (its pace is another matter).
        if (connection)
            connection->noteReceived();
        messagePace.received(static_cast<uint64_t>(r));
        count += static_cast<uint32_t>(r);
        result = r;
    }
    return result;
}

int Transport::writeAll(const void* buffer, uint32_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    if (secure) {
        // The frame's records go out together.
        const iovec whole{const_cast<uint8_t*>(bytes), length};
        return secureWriteAll(&whole, 1);
    }
    int result = 0;
    uint32_t count = 0;
    while (count < length) {
        const int r = send(bytes + count, static_cast<int>(length - count));
        if (r <= 0)
            return r;
        count += static_cast<uint32_t>(r);
        result = r;
    }
    return result;
}

int Transport::secureWriteAll(const iovec* parts, int count) {
    const long r = sslWriteParts(parts, count);
    return r > INT_MAX ? INT_MAX : static_cast<int>(r);
}

int Transport::writeAll(const uint8_t* head, uint32_t headLength, const uint8_t* body,
                        uint32_t bodyLength) {
    iovec parts[2] = {{const_cast<uint8_t*>(head), headLength},
                      {const_cast<uint8_t*>(body), bodyLength}};
    if (secure)
        return secureWriteAll(parts, bodyLength != 0 ? 2 : 1);
    iovec* next = parts;
    int count = bodyLength != 0 ? 2 : 1;
    int result = 0;
    while (count > 0) {
        const int r = sendParts(next, count);
        if (r <= 0)
            return r;
        result = r;
        // Drop what went out: whole parts, then the front of a part.
        auto done = static_cast<size_t>(r);
        while (count > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<uint8_t*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    return result;
}

int Transport::sendParts(const iovec* parts, int count) {
    (void)count;
    return send(parts[0].iov_base, static_cast<int>(parts[0].iov_len));
}

long Transport::sslWriteParts(const iovec* parts, int count) {
    long total = 0;
    for (int i = 0; i < count; ++i) {
        const auto* bytes = static_cast<const uint8_t*>(parts[i].iov_base);
        size_t done = 0;
        while (done < parts[i].iov_len) {
            const size_t left = parts[i].iov_len - done;
            const int r = sslWrite(bytes + done, left > INT_MAX ? INT_MAX : static_cast<int>(left));
            if (r <= 0)
                return r;
            done += static_cast<size_t>(r);
            total += r;
        }
    }
    return total;
}

std::optional<uint64_t> Transport::bytesAcknowledged() {
    return std::nullopt;
}

void Transport::safe_report_errors(int result, const char* what) {
    if (result >= 0)
        return;  // an orderly end of stream is no error
    const int err = errno;
    const wxString reason = connection ? connection->getErrorText() : wxString();
    const int id = connectionIdForLog();
    wxString text;
    if (err == EBADF || err == EPIPE) {
        text = reason.empty() ? wxString::Format("Connection %d disconnected gracefully", id)
                              : wxString::Format("Connection %d disconnected: %s", id, reason);
    } else if (err == ECONNRESET) {
        text = reason.empty()
                   ? wxString::Format("Connection %d remotely disconnected by peer (%s)", id, what)
                   : wxString::Format("Connection %d remotely disconnected: %s", id, reason);
    } else if (reason.empty()) {
        text = wxString::Format("Connection %d %s closed, error %d, %s", id, what, err,
                                std::strerror(err));
    } else {
        text = wxString::Format("Connection %d closed: %s, error %d", id, reason, err);
    }
    // A link that ends as links end is an ordinary line of the hub's
    // connections; one that ends for a reason, or in an error, is an error.
    const bool ordinary = reason.empty() && (err == EBADF || err == EPIPE || err == ECONNRESET);
    logLinkEnd(ordinary ? HubLineKind::Connection : HubLineKind::ConnectionError, wxLOG_Message,
               text);
}

void Transport::setPeerAddress(const sockaddr* address, socklen_t length) {
    std::lock_guard<std::mutex> lock(peerMutex);
    std::memset(&peerAddress, 0, sizeof peerAddress);
    if (length > sizeof peerAddress)
        length = sizeof peerAddress;
    std::memcpy(&peerAddress, address, length);
}

wxString Transport::getConnectionIpAsString() {
    sockaddr_storage address;
    {
        std::lock_guard<std::mutex> lock(peerMutex);
        address = peerAddress;
    }
    if (address.ss_family == 0) {
        socklen_t length = sizeof address;
        if (getPeerName(reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return wxString();
    }
    return addressToText(address);
}

wxString Transport::addressToText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN + 1] = {0};
    const void* ip = nullptr;
    if (address.ss_family == AF_INET) {
        ip = &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr;
    } else if (address.ss_family == AF_INET6) {
        ip = &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr;
    } else {
        return wxString();
    }
    if (!inet_ntop(address.ss_family, ip, text, sizeof text))
        return wxString();
    return wxString::FromUTF8(text);
}

void Transport::releaseResources() {
    freeSsl();
    recvBuffer.release();
    replyRoom.release();
}
