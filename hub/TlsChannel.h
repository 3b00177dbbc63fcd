#pragma once
// One TLS link over a non-blocking socket, safe for one reading and one
// writing thread at once. OpenSSL forbids two threads inside one SSL object,
// so every SSL call holds a lock; the lock is never held while a thread
// waits for the socket (it waits with poll, unlocked), so the writer can send
// while the reader waits for data and neither starves the other.
//
// Records are gathered in a write buffer in front of the socket: writeParts
// encrypts a whole frame record by record and hands it to the kernel in as
// few system calls as the buffer allows, where a record a call would cost a
// system call (and a TCP segment the peer reads on its own) each.

#include <openssl/ssl.h>
#include <sys/uio.h>

#include <mutex>

class ReplyWait;

class TlsChannel {
public:
    // Takes ownership of both objects; ssl must already be set to fd and to
    // its role (connect or accept state). fd stays the caller's and must be
    // non-blocking.
    TlsChannel(SSL_CTX* ctx, SSL* ssl, int fd);
    ~TlsChannel();
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    // Runs the handshake for at most timeoutMs. Returns 1 when done;
    // otherwise the last result, with *sslError the SSL_get_error code and
    // *timedOut set when the time ran out. OpenSSL's error queue of the
    // calling thread tells why it failed.
    int handshake(int timeoutMs, int* sslError, bool* timedOut);

    // Blocking from the caller's view. read: bytes (> 0), 0 at the end of
    // the stream (the peer's close, with or without close_notify), negative
    // on failure with lastError() and errno set (EAGAIN when nothing came
    // within the I/O time-out). write: bytes written (> 0, possibly fewer
    // than asked), negative on failure.
    int read(void* buffer, int length);
    int write(const void* buffer, int length);
    // Writes every part, in order, as one stream of records, and returns
    // once all of it is on the socket: the bytes written (> 0), or negative
    // on failure as write.
    long writeParts(const iovec* parts, int count);

    // Longest wait for the socket inside read and write; a read that waited
    // this long fails with EAGAIN so the caller can look at its stop mark.
    void setIoTimeout(int milliseconds) { ioTimeoutMs = milliseconds; }
    // How a read waits for the socket; without one it sleeps in poll. Set
    // before the reader starts; not owned.
    void setReadWait(ReplyWait* wait) { readWait = wait; }

    // A new reference to the peer's certificate (X509_free it), or null.
    X509* peerCertificate();

    // The SSL_get_error code of the calling thread's last failed read or
    // write on any channel (the code belongs to the thread that saw it).
    static int lastError();

private:
    // One read (in set) or write (out set), waiting for the socket unlocked.
    // A write leaves its record in the write buffer.
    int transfer(void* in, const void* out, int length);
    // Hands the write buffer to the socket, waiting for it unlocked; 1 when
    // it is empty, negative on failure (errno set).
    int flush();
    // Waits until fd has one of the events or timeoutMs passed; > 0 ready,
    // 0 time-out, < 0 error.
    int waitFor(short events, int timeoutMs);
    // Takes ioMutex for a read; while a reply is due it polls the lock for a
    // bounded time before it sleeps on it.
    void lockForReading(std::unique_lock<std::mutex>& lock);

    SSL_CTX* ctx;
    SSL* ssl;
    int fd;
    int ioTimeoutMs = 1000 * 1000;
    ReplyWait* readWait = nullptr;
    std::mutex ioMutex;
};
