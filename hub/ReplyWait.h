#pragma once
// How the hub reader waits for its socket. While transfer requests of the
// link's devices await their replies, and the hub has been answering
// within SpinBudget's bound, the reader polls its socket for up to that
// bound before it sleeps: the reply is then read as it comes instead of
// after a wake-up. With nothing outstanding, or a hub that answers slowly,
// it sleeps at once, so an idle link costs no CPU. A request that goes out
// while the reader sleeps wakes it (an eventfd) just before the request is
// written, so the reader is awake and polling while the hub works on it.
//
// expectReply is called by whoever sends (the writer, a device's thread);
// replyReceived and waitReadable by the reader only.

#include <atomic>
#include <cstdint>

#include "hub/SpinBudget.h"

class ReplyWait {
public:
    ReplyWait();
    ~ReplyWait();
    ReplyWait(const ReplyWait&) = delete;
    ReplyWait& operator=(const ReplyWait&) = delete;

    // Transfer requests are answered by one reply each; other messages are
    // neither.
    static bool isTransferRequest(uint8_t type);
    static bool isTransferReply(uint8_t type);

    // A request that the hub answers is about to be written (its reply may
    // be read before the write returns). Any thread.
    void expectReply();
    // A reply came. The reader.
    void replyReceived();
    // Makes the reader's wait return, to look at its link again: input may
    // have been taken off the socket by another thread's call into the
    // link (a TLS writer that had to read). Any thread.
    void lookAgain();

    // The reader: waits until fd is readable or timeoutMs passed (negative:
    // no limit). As poll: > 0 readable (or asked to look again), 0
    // time-out, < 0 failure (errno).
    int waitReadable(int fd, int timeoutMs);

    int outstanding() const { return outstanding_.load(); }
    // Requests await replies from a hub that has been answering quickly:
    // the reader may poll for them.
    bool replyDue() const { return outstanding_.load() > 0 && budget_.bound().count() > 0; }

private:
    // Polls fd until it is readable, the budget's bound passed or
    // deadlineNs (monotonic, negative: none) came; 0 when it did not become
    // readable.
    int spin(int fd, int64_t deadlineNs);
    // Wakes the reader if it sleeps.
    void wakeReader();
    void drainWake();

    std::atomic<int> outstanding_{0};
    std::atomic<bool> sleeping_{false};
    std::atomic<bool> lookAgain_{false};
    // When the last request went out (monotonic ns), for the reply's delay.
    std::atomic<int64_t> lastRequestNs_{0};
    SpinBudget budget_;
    int wakeFd_ = -1;
};
