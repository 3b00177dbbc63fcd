#pragma once
// The byte link to one hub and the message framing over it. The owning
// connection's writer thread hands every outgoing message to sendMsg and its
// reader thread takes every incoming one from readMsg; the two run at the
// same time and touch disjoint state. The concrete link is TCPTransport.

#include <sys/socket.h>
#include <sys/uio.h>
#include <wx/log.h>
#include <wx/object.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/HubLineKind.h"
#include "core/HubMemory.h"
#include "core/Result.h"
#include "hub/GrowableBuffer.h"
#include "hub/MessagePace.h"
#include "hub/ProtocolMsg.h"
#include "hub/ReplyRoom.h"
#include "hub/ReplyWait.h"

class Application;
class MessageRoom;
class TransportOwner;

class Transport : public wxObject {
public:
    // transportId: 16 identity bytes, or null for none (all zero).
    Transport(Application* application, const wxString& host, uint32_t port, bool secure,
              const uint8_t* transportId);
    ~Transport() override;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    virtual bool isClosed() = 0;
    // Failure with the text the connection logs.
    virtual Status connect() = 0;
    // Safe from any thread: wakes threads blocked on the link; the link's
    // resources stay until releaseResources.
    virtual void close() = 0;
    virtual Status upgradeToSecure() = 0;
    // Failure: why the hub's certificate is refused.
    virtual Status checkPeerCert(const wxString& serial) = 0;
    virtual wxString getSslPeerInfoString() = 0;
    virtual void freeSsl() = 0;
    virtual int sslGetError(int result) = 0;
    virtual void safe_report_errors(int result, const char* what);
    // 0 at end of stream, negative on error (errno set).
    virtual int recv(void* buffer, int length) = 0;
    virtual int sslRead(void* buffer, int length) = 0;
    virtual int send(const void* buffer, int length) = 0;
    virtual int sslWrite(const void* buffer, int length) = 0;
    // Plain links: writes the parts in order with one call where the link
    // can; bytes written (possibly fewer than all), negative on error. The
    // default sends the first part alone.
    virtual int sendParts(const iovec* parts, int count);
    // TLS links: writes the parts in order as one stream of records and
    // returns once all of it went out: the bytes written, negative on error.
    // The default writes them with sslWrite.
    virtual long sslWriteParts(const iovec* parts, int count);
    virtual int getPeerName(sockaddr* address, socklen_t* length) = 0;
    // How many bytes sent on the link the hub's side has acknowledged so
    // far, where the link can tell (nothing by default). It grows while the
    // hub reads, however slowly, and stands still once the hub has stopped
    // reading and its receive window is full. Any thread.
    virtual std::optional<uint64_t> bytesAcknowledged();

    // Writer thread. Frames the message (LZ4 above the compression limit
    // when that makes it smaller) into the caller's frame buffer and writes
    // it in one call. Takes the message over and frees it, written or not.
    bool sendMsg(ProtocolMsgPtr msg, GrowableBuffer& frameBuffer);
    // Reader thread. A fresh message owned by the caller, or null when the
    // link can no longer be read (the reason already logged where it is one).
    // Messages the owner would not take (TransportOwner::takesMessage) are
    // passed over: read off the link, never decompressed, dropped. Each
    // message holds room in the hubs' shared memory bound until it goes,
    // taken a part at a time as its bytes arrive (a compressed body's too,
    // while it is read), and the reader waits for that room
    // (core/HubMemory.h); a reply to a transfer request sent on this link
    // takes the room its request set aside instead, and never waits
    // (hub/ReplyRoom.h). Each part's bytes are due at the pace of
    // hub/MessagePace.h, which the owner's keep-alive watches (pace()).
    ProtocolMsgPtr readMsg();
    // Loops until length bytes have moved; the last result (> 0 on success).
    // Every read that brought bytes is told to the owner (noteReceived).
    int readAll(void* buffer, uint32_t length);
    // The message being read and the part of it that is due. Any thread.
    const MessagePace& pace() const { return messagePace; }
    int writeAll(const void* buffer, uint32_t length);
    // writeAll over a header and a body that lie apart, without joining them.
    int writeAll(const uint8_t* head, uint32_t headLength, const uint8_t* body,
                 uint32_t bodyLength);

    wxString getConnectionIpAsString();
    // After the threads using the link have ended: TLS objects, buffers and
    // (in TCPTransport) the descriptor.
    virtual void releaseResources();

    wxString getHost() const { return wxString(host.wc_str()); }
    uint32_t getPort() const { return port; }
    bool isSecure() const { return secure; }
    const uint8_t* getTransportId() const { return transportId; }
    void setConnection(TransportOwner* owner) { connection = owner; }
    // Set by connect when a resolved address of the hub is hidden.
    bool isHiddenHub() const { return hiddenHub.load(); }
    uint32_t getCompressionLimit() const { return compressionLimit; }

    // The IP text of an IPv4 or IPv6 socket address; empty for other families.
    static wxString addressToText(const sockaddr_storage& address);

protected:
    void setPeerAddress(const sockaddr* address, socklen_t length);
    uint16_t connectionIdForLog() const;
    // Logs a line the hub can make the link write again and again (its end,
    // a corrupt frame): the first from each place is news for the hub, the
    // rest repeats (core/HubLineLimiter.h); the record names the caller's
    // place.
    void logLinkLine(HubLineKind kind, wxLogLevel level, const wxString& text,
                     const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                     const char* function = __builtin_FUNCTION()) const;
    // The same for the line telling how the link ended: in whatever words,
    // its first of an hour is the hub's news, the rest repeats.
    void logLinkEnd(HubLineKind kind, wxLogLevel level, const wxString& text,
                    const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                    const char* function = __builtin_FUNCTION()) const;

    // The compressed body a link keeps room for between messages; a larger
    // one's buffer goes once it is decompressed.
    static constexpr uint32_t kKeptRecvBytes = 128 * 1024;

    uint32_t compressionLimit;
    // Compressed bodies as they came off the stream, and what is read of a
    // message passed over; raw bodies are read straight into the message
    // handed back.
    GrowableBuffer recvBuffer;
    const wxString host;
    const uint32_t port;
    const bool secure;
    TransportOwner* connection = nullptr;
    // Transfer requests out, their replies in: how the reader waits, and
    // the room their replies have.
    ReplyWait replyWait;
    ReplyRoom replyRoom;
    MessagePace messagePace;
    Application* application;
    uint8_t transportId[16];
    std::atomic<bool> hiddenHub{false};

private:
    // writeAll of a secure link: the parts through sslWriteParts.
    int secureWriteAll(const iovec* parts, int count);
    // The body of a frame whose header was read; null with *passedOver set
    // for a message passed over, null alone when the link failed.
    ProtocolMsgPtr readBody(uint32_t compressedSize, uint32_t uncompressedSize, bool* passedOver);
    // Whether the owner takes the message whose header this is.
    bool takesMessage(const uint8_t* head);
    // Whether the message's size is the frame's (logged when not).
    bool lengthMatches(const ProtocolMsg* msg, uint32_t uncompressedSize) const;
    // readAll of the rest of a body; false (reported) when the link failed.
    bool readRest(uint8_t* into, uint32_t length);
    // Reads bytes [from, size) of a message or body into `into` (the first
    // `from` came already), a part at a time at the pace messagePace keeps:
    // before each part, `room` (null: held elsewhere) holds room up to the
    // part's end. False when the link failed or the connection stopped.
    bool readParts(uint8_t* into, uint32_t from, uint32_t size, MessageRoom* room);
    // Reads and drops `length` bytes.
    bool passOver(uint32_t length);
    // Room in one of the hubs' shared pools, waited for; false when the
    // connection stops meanwhile.
    bool takesRoom(hub_memory::Pool& pool, uint64_t bytes);
    // What the pools' waits ask of the owner: whether to stop, and that the
    // reader waits for the client.
    bool stopsWaiting() const;
    void noteWaiting(bool waiting);
    // A block for the message of `size` bytes whose header is `head`. A
    // reply the client asked for holds what its request set aside (charged
    // to the block); otherwise, with `whole`, room in the message pool for
    // all of it, waited for, and without it no room yet: the caller takes
    // it as the bytes come. Null when the connection stopped while it
    // waited, or memory is short. Large blocks are mapped apart from the
    // heap (app/main.cpp), so only the pages the message's bytes fill are
    // the system's.
    ProtocolMsgPtr newBlock(const uint8_t* head, uint32_t size, bool whole);

    // Written by the connect thread, read from any thread.
    std::mutex peerMutex;
    sockaddr_storage peerAddress;
};
