#pragma once
// What the process holds of what its hubs send, counted for all hubs
// together. One hub can make the client hold megabytes (a message of up to
// 9 MiB, and a flood of them), and anyone on the local network can appear
// as many hubs through multicast DNS, so a bound per hub is no bound: the
// messages read off every link and not yet handled share one pool, and the
// large compressed bodies being decompressed share another.
//
// A reader takes room for a message as its bytes arrive, a part at a time
// before it reads each part, and waits while there is none: its hub is then
// read as fast as the client handles what the hubs say, and TCP holds the
// hub back meanwhile. A hub earns room by what it sends, never by what it
// announces: a message's room is never taken whole at its header, and each
// part taken must be filled at the pace hub/MessagePace.h sets, or the hub
// is dropped. The room goes back when the message goes (its ProtocolMsgPtr
// carries the charge). Large messages may fill the message pool only up to
// kLargeShareBytes; the rest is kept for small ones, so a flood of megabyte
// messages from some hubs does not hold up the records, ping replies and
// USB replies of the others. Room always fits when nothing else is held, so
// the largest message still goes.
//
// Messages in progress hold the room of their parts while they wait for
// more, and only a whole message is ever handled and gives it back: were
// all room held by such messages, each would wait for the others. So one
// message at a time, the first in progress to find no room for a part,
// may complete past its share into the whole pool (takePart's completing
// turn): kLargestBytes fits in what the share leaves, and the turn passes
// on once that message is whole. A small message takes its room whole at
// once, so the room past the share is held only by the completing message
// and by small messages that are either whole, and go, or due at the pace
// of hub/MessagePace.h. The compressed bodies' pool keeps the same room
// beside its share, and holds no small ones.
//
// Replies to the client's own transfer requests are no part of that: the
// client asked for them, up to a size each request names, and they must not
// wait behind what other hubs say of their own accord. Each request sets
// room aside for its reply in a third pool when it goes out (never waiting:
// a request that finds none has its reply share the message pool as
// anything else), and the reply takes that room (hub/ReplyRoom.h).
//
// A reader holding room for a compressed body may wait for room for its
// message, never the other way round, and the holders of messages wait for
// neither; room for replies is never waited for; and within a pool the
// completing turn always goes on: so the waits cannot close a circle.
//
// Memory also goes back to the system once a flood is over: the C
// library's heaps are trimmed after every kTrimAfterBytes given back to the
// message pool, and what is left when a flood ends at the next trimIfDue
// (large blocks are mapped apart from the heaps anyway, app/main.cpp).
//
// Any thread.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace hub_memory {

// The message pool: 64 MiB for all hubs' messages between the link and
// their handler; 48 MiB of it for messages larger than kSmallMessageBytes.
constexpr std::size_t kPoolBytes = std::size_t{64} << 20;
constexpr std::size_t kLargeShareBytes = std::size_t{48} << 20;
constexpr std::size_t kSmallMessageBytes = std::size_t{64} << 10;
// The most one message or compressed body holds: the frame's limit
// (MAX_MESSAGE_SIZE, hub/ProtocolMsg.h), 9 MiB.
constexpr std::size_t kLargestBytes = 0x900000;
static_assert(kPoolBytes - kLargeShareBytes >= kLargestBytes,
              "the message completing its parts fits beside the large share");
// The compressed bodies larger than a link keeps a buffer for, while they
// are read and decompressed: 16 MiB for all hubs, 7 MiB of it for all but
// the one completing its parts.
constexpr std::size_t kBodyPoolBytes = std::size_t{16} << 20;
constexpr std::size_t kBodyShareBytes = kBodyPoolBytes - kLargestBytes;
// The replies the client's transfer requests await and those read and not
// yet handed on, with the compressed bodies of such replies: 32 MiB for all
// hubs (one link may hold at most a quarter of it for its awaited replies
// and their compressed bodies together, hub/ReplyRoom.h). With the two
// above, what all hubs together make the client hold is bounded by 112 MiB.
constexpr std::size_t kRepliesPoolBytes = std::size_t{32} << 20;
// Freed bytes after which the heaps are trimmed (at most once a second),
// and what trimIfDue trims for once a flood has ended.
constexpr std::size_t kTrimAfterBytes = std::size_t{32} << 20;
constexpr std::size_t kTrimLeftoverBytes = std::size_t{1} << 20;

class Pool {
public:
    // bytes: the whole pool; largeShare: what room larger than smallBytes
    // may fill of it.
    Pool(std::size_t bytes, std::size_t largeShare, std::size_t smallBytes, bool trims);
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Takes room for `bytes`, waiting while there is none, until `stop`
    // holds. stop is looked at when room is given back, after wakeWaiters
    // and at least every 200 ms. True with the room taken; false when
    // stopped (nothing taken). `waiting` is told once before the first wait
    // and once after the last (true, then false), so the caller can tell its
    // keep-alive that the client, not the hub, is slow.
    bool take(std::size_t bytes, const std::function<bool()>& stop,
              const std::function<void(bool waiting)>& waiting = nullptr);
    // Takes room for `bytes` when it fits now; never waits.
    bool tryTake(std::size_t bytes);
    // Takes room for the next part, of `bytes`, of a message (or body) of
    // `total` bytes whose parts hold `own` bytes of the pool already, waiting
    // as take does; large or small by `total`. A message in progress (own
    // above 0) whose part finds no room takes the completing turn when no
    // other message has it (*completing is then set): from then on its
    // parts may fill the whole pool. The caller gives the turn back with
    // endCompleting once the message is whole or gone.
    bool takePart(std::size_t bytes, std::size_t own, std::size_t total, bool* completing,
                  const std::function<bool()>& stop,
                  const std::function<void(bool waiting)>& waiting = nullptr);
    void endCompleting();
    // Gives room back (what take took). Never waits.
    void giveBack(std::size_t bytes) noexcept;
    // Makes waiting takers look at their stop condition now.
    void wakeWaiters();

    // What is held now, the most held since the peak was last restarted
    // (at first: ever), and the takers waiting now.
    std::size_t held() const { return held_.load(); }
    std::size_t peakHeld() const { return peak_.load(); }
    std::size_t waiting() const { return waiters_.load(); }
    // Room up to this size is small: not held to the large share.
    std::size_t smallBytes() const { return smallBytes_; }
    // Starts the peak afresh from what is held now, so that whoever watches
    // the pool over a stretch of time sees that stretch's peak, whatever
    // was held before it.
    void restartPeak() { peak_ = held_.load(); }

private:
    // Whether `bytes` more fit beside `held`, for a message of `total` bytes
    // holding `own` of it already; `whole`: with the completing turn.
    bool fits(std::size_t held, std::size_t bytes, std::size_t own, std::size_t total,
              bool whole) const;
    bool tryTakeFor(std::size_t bytes, std::size_t own, std::size_t total, bool whole);
    // The wait of take and takePart: `attempt` until it takes the room or
    // `stop` holds.
    bool takeWaiting(const std::function<bool()>& attempt, const std::function<bool()>& stop,
                     const std::function<void(bool waiting)>& waiting);

    const std::size_t bytes_;
    const std::size_t largeShare_;
    const std::size_t smallBytes_;
    const bool trims_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::atomic<std::size_t> held_{0};
    std::atomic<std::size_t> peak_{0};
    // Takers waiting: a giver wakes them only when there are some, and
    // takers count themselves under the lock before they look again, so no
    // wake-up is missed.
    std::atomic<std::size_t> waiters_{0};
    // A message in progress has the completing turn.
    std::atomic<bool> completing_{false};
};

// The pools of the process (never destroyed: readers may give room back
// while the process ends).
Pool& messages();
Pool& bodies();
Pool& replies();

// Both pools' waiting takers look at their stop condition now.
void wakeWaiters();

// Trims the heaps when a megabyte or more was given back since the last
// trim and a second has passed: what a flood left when it ended. Called
// now and then (a connection's keep-alive thread does).
void trimIfDue();

}  // namespace hub_memory
