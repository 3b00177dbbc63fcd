#pragma once
// A TCP socket to one hub, with TLS on top when the transport is secure.
//
// The descriptor outlives close(): close() only shuts the socket down (which
// wakes a reader or writer blocked on it, and a connect or handshake in
// progress), and the descriptor is closed by releaseResources once the
// threads that use it have ended, so a number the kernel reuses can never
// receive another connection's bytes.
//
// OpenSSL writes to the socket without MSG_NOSIGNAL: the process must ignore
// SIGPIPE (the application does so at start), or a hub that goes away in the
// middle of a TLS write would end it.

#include <netdb.h>
#include <openssl/types.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "hub/Transport.h"

class TlsChannel;

// One address a hub name resolved to.
struct ResolvedAddress {
    sockaddr_storage address;
    socklen_t length;
    int family;
    int socktype;
    int protocol;
};

// getaddrinfo, except that a host in the form of a MAC address (17
// characters, ':' at 2, 5, 8, 11 and 14) is refused with -1 and *isMac set.
int macgetaddrinfo(const wxString& host, const wxString& service, const addrinfo* hints,
                   addrinfo** list, bool* isMac);

// The look-up of a hub's host, as connect makes it (the hidden-hub list
// resolves its entries the same way, so both see one set of addresses): 0
// with the addresses in order, or a getaddrinfo error code (*isMac set for a
// host in MAC form).
int resolveHubAddresses(const wxString& host, const wxString& service,
                        std::vector<ResolvedAddress>* out, bool* isMac);

class TCPTransport : public Transport {
public:
    // descriptor: an open, connected socket, or -1 (closed until connect).
    TCPTransport(int descriptor, Application* application, const wxString& host, uint32_t port,
                 bool secure);
    ~TCPTransport() override;

    bool isClosed() override;
    Status connect() override;
    void close() override;
    Status upgradeToSecure() override;
    Status checkPeerCert(const wxString& serial) override;
    wxString getSslPeerInfoString() override;
    void freeSsl() override;
    int sslGetError(int result) override;
    void safe_report_errors(int result, const char* what) override;
    int recv(void* buffer, int length) override;
    int sslRead(void* buffer, int length) override;
    int send(const void* buffer, int length) override;
    int sendParts(const iovec* parts, int count) override;
    int sslWrite(const void* buffer, int length) override;
    long sslWriteParts(const iovec* parts, int count) override;
    int getPeerName(sockaddr* address, socklen_t* length) override;
    // The kernel's count for the socket (TCP_INFO).
    std::optional<uint64_t> bytesAcknowledged() override;
    void releaseResources() override;

    // Connects a socket within timeoutMs (non-blocking connect and poll);
    // the socket is blocking again on success.
    static bool connectWithTimeout(int descriptor, const sockaddr* address, socklen_t length,
                                   int timeoutMs);
    static bool setBlocking(int descriptor, bool blocking);
    // The protocol versions, options, read-ahead, read buffer and cipher
    // list of every hub link's TLS context; the client certificate and the
    // hub's verification come on top. The urb bench's TLS echo takes the
    // same, so its floor is the client's own link.
    static void setLinkOptions(SSL_CTX* ctx);
    // Once per process, before any transport is used.
    static void sslLibraryInit();
    static void sslLibraryCleanup();

protected:
    // Resolves the host: 0 with the addresses in order, or a getaddrinfo
    // error code (*isMac set for a host in MAC form). Tests replace it to
    // control the list.
    virtual int lookupAddresses(const wxString& service, std::vector<ResolvedAddress>* out,
                                bool* isMac);
    // Takes a TLS channel whose handshake already completed on this
    // transport's descriptor.
    void adoptTlsChannel(std::unique_ptr<TlsChannel> channel);
    // The descriptor the reader and writer use (stable while they run).
    int ioDescriptor() const { return descriptor; }

private:
    void closeDescriptor();

    // -1 once closed; what isClosed and close look at.
    std::atomic<int> sock{-1};
    // Owned; changed only by connect and releaseResources, never while the
    // reader or writer runs.
    int descriptor = -1;
    // Orders close() against connect's own descriptor changes, so a shutdown
    // never reaches a number already given back to the kernel.
    std::mutex sockMutex;
    bool closeRequested = false;

    // The TLS link; set by upgradeToSecure before the reader and writer
    // start, freed after they end. The mutex keeps the peer-certificate
    // queries of other threads off a link being freed.
    std::mutex tlsMutex;
    std::unique_ptr<TlsChannel> tls;
    bool tlsEstablished = false;

    const int recvFlags;
};
