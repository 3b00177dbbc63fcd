/*
 * Carries one hub connection over TCP. connect resolves the host and refuses the hub if any
 * resolved address is hidden. It then tries each address in turn with a bounded non-blocking
 * connect, and upgradeToSecure may then put a TlsChannel over the same descriptor. Plain I/O goes
 * straight to the socket, while the ssl* calls go through the channel, whose failure codes
 * sslGetError and safe_report_errors read back per thread. sockMutex guards the descriptor, its
 * atomic mirror sock and the close request, so close can run while connect is choosing
 * descriptors; tlsMutex guards the channel and whether its handshake finished.
 */
#include "hub/TCPTransport.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <wx/log.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/Application.h"
#include "core/ConfigKeys.h"
#include "core/HubLineSource.h"
#include "hub/ClientCertificate.h"
#include "hub/HubCertificatePins.h"
#include "hub/OpenSslErrors.h"
#include "hub/OpenSslHandles.h"
#include "hub/ServerVerifyCallback.h"
#include "hub/TlsChannel.h"
#include "hub/TransportOwner.h"

namespace {

// The longest a TLS read or write waits for the socket before the reader
// looks at its stop mark again (the writer then gives up).
constexpr int TLS_IO_TIMEOUT_MS = 1000 * 1000;
// With read-ahead one read takes whatever the socket holds, up to this
// much: several records at once, where a record would otherwise cost a read
// for its header and one for its body.
constexpr size_t TLS_READ_BUFFER = 128 * 1024;
// recv tries an ENOBUFS read 16 times in all, so it makes 15 pauses of 333 ms, about 5 s, before
// it gives up with -1.
constexpr int ENOBUFS_ATTEMPTS = 16;
constexpr auto ENOBUFS_PAUSE = std::chrono::milliseconds(333);
// The entries with '!' drop anonymous (aNULL), MD5 and DSS suites from whatever the earlier
// entries allowed.
constexpr char CIPHER_LIST[] =
    "ECDH+AESGCM:DH+AESGCM:ECDH+AES256:DH+AES256:ECDH+AES128:DH+AES:RSA+AESGCM:RSA+AES:!aNULL:!MD5:"
    "!DSS";

// MSG_WAITALL lets one recv return a whole part of a frame; 5.1 kernels
// mishandle it, so those get plain receives (the framing loop copes).
int recvFlagsForKernel() {
    utsname name;
    int major = 0;
    int minor = 0;
    // Only 5.1 exactly gets plain receives. "5.1.0" parses to 5 and 1, while "5.10.2" parses to 5
    // and 10 and keeps MSG_WAITALL; an unreadable release also keeps it.
    if (uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2 &&
        major == 5 && minor == 1) {
        return 0;
    }
    return MSG_WAITALL;
}

// The kernel's TCP_INFO record goes on past the C library's copy of it,
// which ends with tcpi_total_retrans, with two pacing rates and then the
// bytes the peer acknowledged; the layout is the kernel's fixed interface.
struct TcpInfoWithAcknowledged {
    tcp_info known;
    uint64_t pacingRate;
    uint64_t maxPacingRate;
    uint64_t bytesAcked;
};
// With the C library's record at 104 bytes and two 8-byte pacing rates after it, the acknowledged
// count starts at 104 + 16 = 120. The asserts stop a build whose layout differs.
static_assert(sizeof(tcp_info) == 104, "the C library's tcp_info ends with tcpi_total_retrans");
static_assert(offsetof(TcpInfoWithAcknowledged, bytesAcked) == 120,
              "tcpi_bytes_acked lies where the kernel puts it");

// Checks only the length and the five colons, not the other characters, so any 17-character text
// shaped like 00:11:22:33:44:55 counts.
bool isMacForm(const wxString& host) {
    if (host.length() != 17)
        return false;
    for (size_t i : {2, 5, 8, 11, 14}) {
        if (host[i] != ':')
            return false;
    }
    return true;
}

}  // namespace

int macgetaddrinfo(const wxString& host, const wxString& service, const addrinfo* hints,
                   addrinfo** list, bool* isMac) {
    // A MAC-form host never reaches getaddrinfo. *list is set to null so there is nothing to free,
    // and connect turns the -1 into a "MAC error" message.
    if (isMacForm(host)) {
        *list = nullptr;
        *isMac = true;
        wxLogMessage("Looking up server by MAC not yet supported on this platform");
        return -1;
    }
    *isMac = false;
    // getaddrinfo wants C strings in the locale's encoding; when the conversion yields no data, an
    // empty string is passed in place of a null pointer.
    const wxCharBuffer narrowHost = host.mb_str(wxConvLibc);
    const wxCharBuffer narrowService = service.mb_str(wxConvLibc);
    return getaddrinfo(narrowHost.data() ? narrowHost.data() : "",
                       narrowService.data() ? narrowService.data() : "", hints, list);
}

// sock and descriptor start equal, so a connected socket needs no connect and -1 leaves the
// transport closed. The kernel check behind recvFlags runs once per transport.
TCPTransport::TCPTransport(int descriptor, Application* application, const wxString& host,
                           uint32_t port, bool secure)
    : Transport(application, host, port, secure, nullptr),
      sock(descriptor),
      descriptor(descriptor),
      recvFlags(recvFlagsForKernel()) {}

TCPTransport::~TCPTransport() {
    {
        // The channel refers to the descriptor, so it is freed first, under tlsMutex against
        // peer-certificate queries, and the descriptor is closed after it.
        std::lock_guard<std::mutex> lock(tlsMutex);
        tls.reset();
    }
    closeDescriptor();
}

bool TCPTransport::isClosed() {
    // Also true right after close(), though the descriptor itself stays open until
    // releaseResources or destruction.
    return sock.load() == -1;
}

int resolveHubAddresses(const wxString& host, const wxString& service,
                        std::vector<ResolvedAddress>* out, bool* isMac) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // AI_NUMERICSERV fits because connect passes the port as decimal text, so no services lookup
    // happens. AI_ADDRCONFIG leaves out families with no local address.
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int err = macgetaddrinfo(host, service, &hints, &list, isMac);
    if (err != 0)
        return err;
    // Each entry is copied out so the list can be freed at once; addresses are appended to *out in
    // getaddrinfo's order, after anything already there.
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        ResolvedAddress resolved;
        std::memset(&resolved.address, 0, sizeof resolved.address);
        // The length is clamped to sockaddr_storage so the memcpy cannot run past the copy's end.
        resolved.length = entry->ai_addrlen < sizeof resolved.address
                              ? entry->ai_addrlen
                              : static_cast<socklen_t>(sizeof resolved.address);
        std::memcpy(&resolved.address, entry->ai_addr, resolved.length);
        resolved.family = entry->ai_family;
        resolved.socktype = entry->ai_socktype;
        resolved.protocol = entry->ai_protocol;
        out->push_back(resolved);
    }
    freeaddrinfo(list);
    return 0;
}

int TCPTransport::lookupAddresses(const wxString& service, std::vector<ResolvedAddress>* out,
                                  bool* isMac) {
    return resolveHubAddresses(host, service, out, isMac);
}

Status TCPTransport::connect() {
    // getaddrinfo would take 70000 as 4464: a port outside the range never
    // reaches it.
    if (port < 1 || port > 65535) {
        return Failure(wxString::Format(
            "Could not connect to %s:%u, the port is not between 1 and 65535", host, port));
    }
    // Port 443 becomes the service "443", which AI_NUMERICSERV takes as a number.
    const wxString service = wxString::Format("%u", port);
    std::vector<ResolvedAddress> addresses;
    bool isMac = false;
    const int err = lookupAddresses(service, &addresses, &isMac);
    if (err != 0) {
        // The connection logs this text as data, so the host stays as it is.
        return Failure(wxString::Format(
            "Error '%s' getaddrinfo failed for %s:%s",
            isMac ? wxString("MAC error") : wxString::FromUTF8(gai_strerror(err)), host, service));
    }

    // Every address is tested before any socket is opened: one hidden address
    // is enough to refuse the hub.
    for (const ResolvedAddress& entry : addresses) {
        // An address with no text form, or a transport with no connection, skips the hidden check.
        // hiddenHub records that the refusal came from the hidden list.
        const wxString text = addressToText(entry.address);
        if (!text.empty() && connection && connection->isHubHidden(text, port)) {
            hiddenHub = true;
            return Failure(wxString::Format("Hub %s:%d is hidden", host, static_cast<int>(port)));
        }
    }

    // The timeout applies to each address on its own, so three unreachable addresses can take
    // three timeouts.
    const int timeoutMs = static_cast<int>(readSetting(application, config::kConnectTimeoutMs));
    for (const ResolvedAddress& entry : addresses) {
        // SOCK_CLOEXEC keeps the socket out of child processes; a socket that cannot be opened
        // just moves on to the next address.
        const int fd = ::socket(entry.family, entry.socktype | SOCK_CLOEXEC, entry.protocol);
        if (fd == -1)
            continue;
        {
            std::lock_guard<std::mutex> lock(sockMutex);
            // A close() that came before this descriptor was published found nothing to shut down,
            // so the new socket is closed here and no further address is tried.
            if (closeRequested) {
                ::close(fd);
                break;
            }
            // Published before connecting, so a concurrent close() can shut this socket down and
            // end the wait in connectWithTimeout early.
            descriptor = fd;
            sock = fd;
        }
        setPeerAddress(reinterpret_cast<const sockaddr*>(&entry.address), entry.length);
        const int one = 1;
        // TCP_NODELAY sends small frames at once instead of holding them back to coalesce; failing
        // to set it counts as a failed address.
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 &&
            connectWithTimeout(fd, reinterpret_cast<const sockaddr*>(&entry.address), entry.length,
                               timeoutMs)) {
            return Status();
        }
        // Resets sock and descriptor to -1 and closes the socket before the next address. If
        // close() set closeRequested meanwhile, the next pass stops at the check above.
        closeDescriptor();
    }
    return Failure(wxString::Format("Could not connect to %s:%d", host, static_cast<int>(port)));
}

bool TCPTransport::connectWithTimeout(int descriptor, const sockaddr* address, socklen_t length,
                                      int timeoutMs) {
    // Non-blocking, so connect returns at once and poll can bound the wait.
    if (!setBlocking(descriptor, false))
        return false;
    // A connect that completes immediately skips the poll.
    if (::connect(descriptor, address, length) != 0) {
        if (errno != EINPROGRESS)
            return false;
        pollfd p{descriptor, POLLOUT, 0};
        int ready;
        do {
            // An interrupted poll starts over with the full timeout.
            ready = poll(&p, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        // 0 is a timeout and negative a poll failure. Either way the socket may stay non-blocking,
        // and connect then closes it.
        if (ready <= 0)
            return false;
        int soError = 0;
        socklen_t size = sizeof soError;
        // Writability only says the attempt finished; SO_ERROR holds its outcome, e.g.
        // ECONNREFUSED when nothing listens on the port.
        if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &soError, &size) != 0 || soError != 0) {
            return false;
        }
    }
    setBlocking(descriptor, true);
    return true;
}

bool TCPTransport::setBlocking(int descriptor, bool blocking) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags == -1)
        return false;
    // Changes only O_NONBLOCK, keeping every other status flag F_GETFL returned.
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(descriptor, F_SETFL, wanted) == 0;
}

void TCPTransport::close() {
    std::lock_guard<std::mutex> lock(sockMutex);
    closeRequested = true;
    // exchange lets only the first close shut the socket down; later calls find -1 and only set
    // closeRequested again.
    const int s = sock.exchange(-1);
    if (s != -1)
        shutdown(s, SHUT_RDWR);
}

void TCPTransport::closeDescriptor() {
    int fd;
    {
        // sock goes to -1 under the lock before the number is closed, so a later close() finds
        // nothing to shut down. The close itself runs outside the lock.
        std::lock_guard<std::mutex> lock(sockMutex);
        fd = descriptor;
        descriptor = -1;
        sock = -1;
    }
    if (fd != -1)
        ::close(fd);
}

void TCPTransport::releaseResources() {
    Transport::releaseResources();
    closeDescriptor();
}

int TCPTransport::recv(void* buffer, int length) {
    for (int attemptsLeft = ENOBUFS_ATTEMPTS;;) {
        const int r = static_cast<int>(::recv(descriptor, buffer, length, recvFlags));
        // Only ENOBUFS is retried; data, end of stream (0) and every other error return at once
        // with errno intact.
        if (r != -1 || errno != ENOBUFS)
            return r;
        if (--attemptsLeft == 0)
            return -1;
        std::this_thread::sleep_for(ENOBUFS_PAUSE);
        // Logged after each pause, so a recv that uses up its attempts writes 15 lines.
        logLinkLine(HubLineKind::ConnectionError, wxLOG_Error,
                    "tcp recv unable to allocate buffer, you are running out of resources!");
    }
}

int TCPTransport::send(const void* buffer, int length) {
    // MSG_NOSIGNAL makes a write to a vanished peer fail with EPIPE instead of raising SIGPIPE.
    return static_cast<int>(::send(descriptor, buffer, length, MSG_NOSIGNAL));
}

int TCPTransport::sendParts(const iovec* parts, int count) {
    msghdr message{};
    // msghdr takes a non-const iovec pointer, though sendmsg only reads the parts. With no address
    // or control data this is one send over several buffers.
    message.msg_iov = const_cast<iovec*>(parts);
    message.msg_iovlen = static_cast<size_t>(count);
    return static_cast<int>(::sendmsg(descriptor, &message, MSG_NOSIGNAL));
}

int TCPTransport::getPeerName(sockaddr* address, socklen_t* length) {
    // Under the lock, so getpeername never runs on a number closeDescriptor has already given
    // back.
    std::lock_guard<std::mutex> lock(sockMutex);
    if (descriptor == -1)
        return -1;
    return getpeername(descriptor, address, length);
}

void TCPTransport::setLinkOptions(SSL_CTX* ctx) {
    // With SSLv3, TLS 1.0 and TLS 1.1 off, TLS 1.2 is the oldest version offered; compression is
    // off and the server's cipher order wins.
    SSL_CTX_set_options(ctx, SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1 |
                                 SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_COMPRESSION);
    // Clearing these refuses renegotiation with servers lacking the secure renegotiation
    // extension.
    SSL_CTX_clear_options(ctx,
                          SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION | SSL_OP_LEGACY_SERVER_CONNECT);
    // With AUTO_RETRY, SSL_read and SSL_write go on past handshake records within one call rather
    // than returning for a retry.
    SSL_CTX_set_mode(ctx, SSL_MODE_AUTO_RETRY);
    SSL_CTX_set_read_ahead(ctx, 1);
    SSL_CTX_set_default_read_buffer_len(ctx, TLS_READ_BUFFER);
    SSL_CTX_set_cipher_list(ctx, CIPHER_LIST);
}

std::optional<uint64_t> TCPTransport::bytesAcknowledged() {
    // getsockopt lowers length to what the kernel filled. The count needs 120 + 8 = 128 bytes, so
    // a kernel filling only 104 gives nullopt.
    TcpInfoWithAcknowledged info{};
    socklen_t length = sizeof info;
    {
        std::lock_guard<std::mutex> lock(sockMutex);
        if (descriptor == -1 || getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
            return std::nullopt;
    }
    // A kernel older than the count fills less of the record.
    if (length < offsetof(TcpInfoWithAcknowledged, bytesAcked) + sizeof info.bytesAcked)
        return std::nullopt;
    return info.bytesAcked;
}

Status TCPTransport::upgradeToSecure() {
    // Empties this thread's OpenSSL error queue so the failure texts below hold only what these
    // steps leave in it.
    ERR_clear_error();
    // ctx and ssl stay with their holders, freed on every early return, until release() hands both
    // to the TlsChannel.
    SslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx) {
        return Failure(wxString::Format("Failed to create SSL context when connecting to %s:%d, %s",
                                        host, static_cast<int>(port),
                                        takeOpenSslErrors("unknown error")));
    }
    const wxString clientCertificate = readSetting(application, config::kSslClientCert);
    setLinkOptions(ctx.get());

    // from is a local: its address goes to the verify callback below and is removed right after
    // the handshake, before from goes out of scope.
    const HubLineSource from = connection ? connection->lineSource() : HubLineSource{};
    // A client certificate that fails to load ends the upgrade with its own Status, before any SSL
    // handle exists.
    if (Status loaded = load_client_cert(ctx.get(), application, clientCertificate); !loaded)
        return loaded;
    const wxString ca = readSetting(application, config::kSslCaFile);
    // An empty CA setting loads nothing extra; a file that fails to load ends the upgrade.
    if (!ca.empty() &&
        SSL_CTX_load_verify_locations(ctx.get(), std::string(ca.fn_str()).c_str(), nullptr) != 1) {
        return Failure("Error in SSL_CTX_load_verify_locations, " +
                       takeOpenSslErrors("unknown error"));
    }
    // The hub must present a certificate, and verification also goes through
    // ssl_server_verify_callback.
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                       ssl_server_verify_callback);

    SslPtr ssl(SSL_new(ctx.get()));
    if (!ssl) {
        return Failure(wxString::Format("Failed to create SSL handle when connecting to %s:%d, %s",
                                        host, static_cast<int>(port),
                                        takeOpenSslErrors("unknown error")));
    }
    // SSL_set_fd fails before any I/O, so SSL_get_error gets 0 as the result, which the message
    // shows in parentheses.
    if (SSL_set_fd(ssl.get(), descriptor) != 1) {
        const int e = SSL_get_error(ssl.get(), 0);
        return Failure(wxString::Format("SSL_set_fd error %d(%d) when connecting to %s:%d, %s", e,
                                        0, host, static_cast<int>(port),
                                        takeOpenSslErrors("unknown error")));
    }
    // Client role: the handshake below starts by sending the ClientHello.
    SSL_set_connect_state(ssl.get());
    // For the lines of the verify callback, during the handshake below.
    SSL* const handshaking = ssl.get();
    SSL_set_app_data(handshaking, const_cast<HubLineSource*>(&from));
    // Non-blocking from here on: the handshake has a deadline, and the
    // reader and writer share the link without holding a lock while waiting.
    setBlocking(descriptor, false);
    // Published under tlsMutex before the handshake, but tlsEstablished stays false, so
    // certificate queries find nothing until it completes.
    auto channel = std::make_unique<TlsChannel>(ctx.release(), ssl.release(), descriptor);
    // Later reads and writes wait up to TLS_IO_TIMEOUT_MS, while the handshake takes its own
    // deadline from the settings.
    channel->setIoTimeout(TLS_IO_TIMEOUT_MS);
    // Reads then sleep through replyWait, which a write that consumed socket input wakes to look
    // again.
    channel->setReadWait(&replyWait);
    TlsChannel* link = channel.get();
    {
        std::lock_guard<std::mutex> lock(tlsMutex);
        tls = std::move(channel);
    }

    const int timeoutMs = static_cast<int>(readSetting(application, config::kHandshakeTimeoutMs));
    int e = SSL_ERROR_NONE;
    bool timedOut = false;
    const int r = link->handshake(timeoutMs, &e, &timedOut);
    SSL_set_app_data(handshaking, nullptr);
    if (r != 1) {
        // Saved at once, before formatting and OpenSSL calls can change errno.
        const int savedErrno = errno;
        wxString why;
        if (timedOut) {
            why = wxString::Format("no handshake within %d ms", timeoutMs);
        } else if (e == SSL_ERROR_SYSCALL) {
            // A system-call failure with errno 0 means the peer closed the connection during the
            // handshake.
            why = takeOpenSslErrors(savedErrno != 0 ? wxString::FromUTF8(std::strerror(savedErrno))
                                                    : wxString("connection closed by peer"));
        } else {
            why = takeOpenSslErrors("unknown error");
        }
        // On failure the channel stays in tls with tlsEstablished false, until freeSsl or the
        // destructor frees it.
        return Failure(wxString::Format("SSL_connect error %d(%d) when connecting to %s:%d, %s", e,
                                        r, host, static_cast<int>(port), why));
    }
    std::lock_guard<std::mutex> lock(tlsMutex);
    tlsEstablished = true;
    return Status();
}

void TCPTransport::adoptTlsChannel(std::unique_ptr<TlsChannel> channel) {
    std::lock_guard<std::mutex> lock(tlsMutex);
    tls = std::move(channel);
    // A null channel leaves no TLS link and tlsEstablished false.
    tlsEstablished = tls != nullptr;
}

Status TCPTransport::checkPeerCert(const wxString& serial) {
    X509Ptr certificate;
    {
        // peerCertificate returns a counted reference, which certificate frees; the pin check
        // itself runs outside tlsMutex.
        std::lock_guard<std::mutex> lock(tlsMutex);
        if (tls && tlsEstablished)
            certificate.reset(tls->peerCertificate());
    }
    if (!certificate)
        return Failure("Server did not provide certificate!");
    return HubCertificatePins(application)
        .check(serial, certificate.get(), connection ? connection->lineSource() : HubLineSource{});
}

wxString TCPTransport::getSslPeerInfoString() {
    X509Ptr certificate;
    {
        std::lock_guard<std::mutex> lock(tlsMutex);
        if (tls && tlsEstablished)
            certificate.reset(tls->peerCertificate());
    }
    if (!certificate)
        return wxString();
    // X509_NAME_oneline truncates each name to fit its zeroed 2048-byte buffer.
    char subject[2048] = {0};
    char issuer[2048] = {0};
    X509_NAME_oneline(X509_get_subject_name(certificate.get()), subject, sizeof subject);
    X509_NAME_oneline(X509_get_issuer_name(certificate.get()), issuer, sizeof issuer);
    return "SSL Subject:" + wxString::FromUTF8(subject) + " ,Issuer:" + wxString::FromUTF8(issuer);
}

void TCPTransport::freeSsl() {
    // Afterwards sslRead, sslWrite and sslWriteParts fail with ENOTCONN and certificate queries
    // give nothing.
    std::lock_guard<std::mutex> lock(tlsMutex);
    tls.reset();
    tlsEstablished = false;
}

int TCPTransport::sslGetError(int result) {
    // Any non-positive result takes its code from TlsChannel's thread-local record, so this must
    // run on the thread that made the failing call.
    return result > 0 ? SSL_ERROR_NONE : TlsChannel::lastError();
}

int TCPTransport::sslRead(void* buffer, int length) {
    // With no channel, the call fails as an unconnected socket would, with errno ENOTCONN, and
    // OpenSSL is never touched.
    if (!tls) {
        errno = ENOTCONN;
        return -1;
    }
    return tls->read(buffer, length);
}

int TCPTransport::sslWrite(const void* buffer, int length) {
    if (!tls) {
        errno = ENOTCONN;
        return -1;
    }
    return tls->write(buffer, length);
}

long TCPTransport::sslWriteParts(const iovec* parts, int count) {
    if (!tls) {
        errno = ENOTCONN;
        return -1;
    }
    return tls->writeParts(parts, count);
}

void TCPTransport::safe_report_errors(int result, const char* what) {
    // Non-negative results are not errors; a plain link's errors go to the base class.
    if (result >= 0)
        return;
    if (!secure) {
        Transport::safe_report_errors(result, what);
        return;
    }
    const int id = connectionIdForLog();
    const int e = sslGetError(result);
    // A TLS failure other than a system-call one gives a single warning with its code, e.g. 1 for
    // SSL_ERROR_SSL.
    if (e != SSL_ERROR_SYSCALL) {
        logLinkEnd(
            HubLineKind::ConnectionError, wxLOG_Warning,
            wxString::Format("Connection %d %s didnt complete due to SSL error %d", id, what, e));
        return;
    }
    // A system-call failure with OpenSSL errors queued drains them, one error line each; with the
    // queue empty the base class reports it.
    if (ERR_peek_error() != 0) {
        while (const unsigned long queued = ERR_get_error()) {
            char text[128];
            // ERR_error_string_n cuts the text to the 128-byte buffer, terminator included.
            ERR_error_string_n(queued, text, sizeof text);
            logLinkEnd(
                HubLineKind::ConnectionError, wxLOG_Error,
                wxString::Format("Connection %d %s, %s", id, what, wxString::FromUTF8(text)));
        }
        return;
    }
    Transport::safe_report_errors(result, what);
}

void TCPTransport::sslLibraryInit() {
    // Loads the error strings so failure texts carry readable names rather than bare codes, then
    // registers every cipher and digest.
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    OPENSSL_init_ssl(0, nullptr);
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
}

void TCPTransport::sslLibraryCleanup() {
    // OpenSSL cleans up at process exit by itself.
}
