#pragma once
// The pace at which a hub must send a message it has begun.
//
// What a hub sends holds room in pools shared by all hubs (core/HubMemory.h),
// and a hub earns room by what it sends, never by what it announces: the
// reader takes a message's room a part at a time as its bytes arrive
// (kPartBytes, 32 KiB; a small message of 64 KiB or less all at once), each
// part just before it reads it, never the whole announced size of a large
// message at the frame's header. The same holds for a compressed body while
// it is read.
//
// A part's bytes must then arrive within the keep-alive timeout
// ("/Transport/KeepAliveTimeout") of its room being taken: the floor pace
// of a message in progress is kPartBytes per keep-alive timeout, 3,276
// bytes a second with the default of 10 s (16,384 with a test's 2 s). A
// hub whose part is overdue holds room in a shared pool for bytes it does
// not send: the keep-alive thread drops it, with one line that says why,
// at its first look past the timeout (hub/ConnectionThreads.cpp). So no
// hub, and no number of hubs, can hold room for what they do not send for
// longer than that, whatever they announce: a hub that sends one byte of an
// 8 MiB message every few seconds holds 32 KiB of room, and for one
// keep-alive timeout, where it held 8 MiB for as long as it went on.
//
// A slow link is no such hub: at 20 KB/s a part takes 1.6 s of the 10, at
// 0.35 MB/s 0.1 s, and a link may stall for the rest of the timeout within
// each part. A part is timed from its room's taking, so a reader that waits
// for room of the client's own (the hub is not the slow one then) takes
// nothing of its hub's time; the keep-alive's silence rule still drops a
// hub that sends nothing at all, message or not. Bytes are counted per
// part, not on average over the message: a hub cannot bank time by sending
// its first megabytes fast and then hold the room they fill while it
// trickles the rest.
//
// Reader thread: begins, partBegins, received, ends. Any thread: overdue.
// Times are monotonic nanoseconds from the caller, so a test drives it
// with a clock of its own.

#include <atomic>
#include <cstdint>
#include <optional>

class MessagePace {
public:
    // What a message takes room for at a time, and what must then arrive
    // within the keep-alive timeout.
    static constexpr uint32_t kPartBytes = 32 * 1024;

    // The floor pace, in bytes a second, for a keep-alive timeout of
    // `timeoutSeconds` (at least one second).
    static uint64_t floorBytesPerSecond(int timeoutSeconds);

    // A message (or compressed body) of `bytes` begins: none of it came.
    void begins(uint64_t bytes);
    // The room of its next part was taken at `nowNs`: the part's bytes are
    // due from now on.
    void partBegins(int64_t nowNs);
    // `bytes` more of it came.
    void received(uint64_t bytes) { received_.fetch_add(bytes, std::memory_order_relaxed); }
    // It came whole, or the link failed: nothing is due.
    void ends();

    // A part overdue: how much of the message came, of how much, and how
    // long its part has waited.
    struct Overdue {
        uint64_t received = 0;
        uint64_t bytes = 0;
        int64_t waitedNs = 0;
    };
    // Whether the part in progress has waited `timeoutSeconds` or more at
    // `nowNs`.
    std::optional<Overdue> overdue(int64_t nowNs, int timeoutSeconds) const;

private:
    // When the part in progress began; 0 while none is.
    std::atomic<int64_t> partBegan_{0};
    std::atomic<uint64_t> received_{0};
    std::atomic<uint64_t> bytes_{0};
};
