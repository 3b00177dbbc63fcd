#pragma once
// The stop request of a browse period. The main thread raises it; the
// polling thread sees it at once, because its poll also watches the signal's
// event descriptor, instead of at the end of the current one-second wait.

#include <atomic>

class MdnsStopSignal {
public:
    MdnsStopSignal();
    ~MdnsStopSignal();
    MdnsStopSignal(const MdnsStopSignal&) = delete;
    MdnsStopSignal& operator=(const MdnsStopSignal&) = delete;

    // Any thread.
    void request();
    bool isRequested() const { return requested.load(); }
    // Clears the request; only while no browse period uses the signal.
    void reset();

    // Readable while a request is pending; -1 when no descriptor could be
    // made (a period then sees the flag at the end of its current wait).
    int descriptor() const { return fd; }
    // Empties the descriptor so the poll stops waking up for it.
    void drain();

private:
    std::atomic<bool> requested{false};
    int fd = -1;
};
