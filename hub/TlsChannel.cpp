#include "hub/TlsChannel.h"

#include <openssl/err.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "hub/ReplyWait.h"

namespace {

thread_local int lastSslError = SSL_ERROR_NONE;

// When a read or write has to wait for the other direction (a TLS 1.2
// renegotiation, a TLS 1.3 key update), the other thread may take the bytes
// it waits for; waiting in short slices keeps both going.
constexpr int kCrossWaitMs = 20;

// The most plaintext one record carries. A write takes at most this much at
// a time, so the lock goes back and forth between the writer's records and
// the reader's: a long write does not hold replies up.
constexpr int kRecordPayload = 16 * 1024;

// The records gathered before the buffer goes to the socket by itself: a
// 64 KiB transfer's frame whole, with room to spare.
constexpr int kWriteBuffer = 128 * 1024;

// The peer closed the stream without close_notify: hubs do so routinely, and
// the framing notices a truncated message, so this is an end of stream.
bool isUnexpectedEof() {
    const unsigned long e = ERR_peek_error();
    return ERR_GET_LIB(e) == ERR_LIB_SSL && ERR_GET_REASON(e) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

}  // namespace

TlsChannel::TlsChannel(SSL_CTX* ctx, SSL* ssl, int fd) : ctx(ctx), ssl(ssl), fd(fd) {
    // The buffer goes in front of the socket's BIO, which then has one
    // reference for reading and one as the buffer's next BIO. Without it
    // every record goes out on its own.
    BIO* socketBio = SSL_get_wbio(ssl);
    BIO* buffer = BIO_new(BIO_f_buffer());
    if (socketBio && buffer && BIO_set_write_buffer_size(buffer, kWriteBuffer) == 1 &&
        BIO_up_ref(socketBio) == 1) {
        BIO_push(buffer, socketBio);
        SSL_set0_wbio(ssl, buffer);
    } else {
        BIO_free(buffer);
    }
}

TlsChannel::~TlsChannel() {
    SSL_free(ssl);
    SSL_CTX_free(ctx);
}

int TlsChannel::lastError() {
    return lastSslError;
}

int TlsChannel::waitFor(short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r;
    }
}

int TlsChannel::handshake(int timeoutMs, int* sslError, bool* timedOut) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    *timedOut = false;
    for (;;) {
        int result;
        int error;
        {
            std::lock_guard<std::mutex> lock(ioMutex);
            result = SSL_do_handshake(ssl);
            error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl, result);
        }
        *sslError = error;
        if (result == 1)
            return 1;
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            return result;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) {
            *timedOut = true;
            return result;
        }
        const int ready =
            waitFor(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, static_cast<int>(left));
        if (ready < 0)
            return result;
    }
}

int TlsChannel::read(void* buffer, int length) {
    return transfer(buffer, nullptr, length);
}

int TlsChannel::write(const void* buffer, int length) {
    const int written =
        transfer(nullptr, buffer, length < kRecordPayload ? length : kRecordPayload);
    return written <= 0 || flush() > 0 ? written : -1;
}

long TlsChannel::writeParts(const iovec* parts, int count) {
    long total = 0;
    for (int i = 0; i < count; ++i) {
        const auto* bytes = static_cast<const uint8_t*>(parts[i].iov_base);
        size_t left = parts[i].iov_len;
        while (left > 0) {
            const int r =
                transfer(nullptr, bytes,
                         left < size_t{kRecordPayload} ? static_cast<int>(left) : kRecordPayload);
            if (r <= 0)
                return r;
            bytes += r;
            left -= static_cast<size_t>(r);
            total += r;
        }
    }
    const int flushed = flush();
    return flushed > 0 ? total : flushed;
}

int TlsChannel::flush() {
    for (;;) {
        int result;
        bool retry;
        int savedErrno;
        {
            std::lock_guard<std::mutex> lock(ioMutex);
            BIO* out = SSL_get_wbio(ssl);
            errno = 0;
            result = static_cast<int>(BIO_flush(out));
            retry = result <= 0 && BIO_should_retry(out);
            savedErrno = errno;
        }
        if (result > 0)
            return 1;
        if (!retry) {
            lastSslError = SSL_ERROR_SYSCALL;
            errno = savedErrno != 0 ? savedErrno : EPIPE;
            return -1;
        }
        const int ready = waitFor(POLLOUT, ioTimeoutMs);
        if (ready <= 0) {
            lastSslError = SSL_ERROR_WANT_WRITE;
            errno = ready == 0 ? EAGAIN : errno;
            return -1;
        }
    }
}

int TlsChannel::transfer(void* in, const void* out, int length) {
    const bool reading = in != nullptr;
    // What this direction waits for, and what it may need of the other one.
    const int wantOwn = reading ? SSL_ERROR_WANT_READ : SSL_ERROR_WANT_WRITE;
    const int wantOther = reading ? SSL_ERROR_WANT_WRITE : SSL_ERROR_WANT_READ;
    const short ownEvent = reading ? POLLIN : POLLOUT;
    const short otherEvent = reading ? POLLOUT : POLLIN;
    for (;;) {
        int result;
        int error;
        int savedErrno;
        bool endOfStream;
        {
            std::unique_lock<std::mutex> lock(ioMutex, std::defer_lock);
            if (reading)
                lockForReading(lock);
            else
                lock.lock();
            ERR_clear_error();
            errno = 0;
            if (reading) {
                result = SSL_read(ssl, in, length);
            } else {
                const uint64_t readBefore = BIO_number_read(SSL_get_rbio(ssl));
                result = SSL_write(ssl, out, length);
                // A write that had to read (a renegotiation) may have taken
                // the reader's input off the socket, reading ahead: the
                // reader, asleep on the socket, must look again.
                if (readWait && BIO_number_read(SSL_get_rbio(ssl)) != readBefore)
                    readWait->lookAgain();
            }
            if (result > 0)
                return result;
            error = SSL_get_error(ssl, result);
            savedErrno = errno;
            endOfStream = reading && (error == SSL_ERROR_ZERO_RETURN ||
                                      (error == SSL_ERROR_SSL && isUnexpectedEof()) ||
                                      (error == SSL_ERROR_SYSCALL && savedErrno == 0));
        }
        if (error == wantOwn) {
            const int ready = reading && readWait ? readWait->waitReadable(fd, ioTimeoutMs)
                                                  : waitFor(ownEvent, ioTimeoutMs);
            if (ready > 0)
                continue;
            lastSslError = error;
            errno = ready == 0 ? EAGAIN : errno;
            return -1;
        }
        if (error == wantOther) {
            waitFor(otherEvent, kCrossWaitMs);
            continue;
        }
        lastSslError = error;
        if (endOfStream) {
            ERR_clear_error();
            return 0;
        }
        errno = savedErrno != 0 ? savedErrno : EPIPE;
        return result < 0 ? result : -1;
    }
}

void TlsChannel::lockForReading(std::unique_lock<std::mutex>& lock) {
    if (lock.try_lock())
        return;
    // A writer holds the link, mostly for its system call. A reply that is
    // due is read as soon as the writer lets go, without a sleep and a
    // wake-up in between.
    if (readWait && readWait->replyDue()) {
        const auto end = SpinBudget::Clock::now() + SpinBudget::kBound;
        while (SpinBudget::Clock::now() < end) {
            SpinBudget::relax();
            if (lock.try_lock())
                return;
        }
    }
    lock.lock();
}

X509* TlsChannel::peerCertificate() {
    std::lock_guard<std::mutex> lock(ioMutex);
    return SSL_get1_peer_certificate(ssl);
}
