#pragma once
// What the process holds of what its hubs send, counted for all hubs
// together. One hub can make the client hold megabytes (a message of up to
// 9 MiB, and a flood of them), and anyone on the local network can appear
// as many hubs through multicast DNS, so a bound per hub is no bound: the
// messages read off every link and not yet handled (each decompressed
// message, and a large compressed body while it is decompressed) share
// this one.
//
// A reader takes room for a message before it makes it and waits while
// there is none: its hub is then read as fast as the client handles what
// the hubs say, and TCP holds the hub back meanwhile. The room goes back
// when the message goes (its ProtocolMsgPtr carries the charge). Large
// messages may fill the pool only up to kLargeShareBytes; the rest is kept
// for small ones, so a flood of megabyte messages from some hubs does not
// hold up the records, ping replies and USB replies of the others. A
// message always fits when nothing is held, so the largest one still goes.
//
// Memory also goes back to the system once a flood is over: the C
// library's heaps are trimmed after every kTrimAfterBytes given back, and
// what is left when a flood ends at the next trimIfDue (large messages are
// mapped apart from the heap anyway, hub/ProtocolMsg.h).
//
// Any thread.

#include <cstddef>
#include <functional>

namespace hub_memory {

// The pool: 64 MiB for all hubs' messages between the link and their
// handler; 48 MiB of it for messages larger than kSmallMessageBytes.
constexpr std::size_t kPoolBytes = std::size_t{64} << 20;
constexpr std::size_t kLargeShareBytes = std::size_t{48} << 20;
constexpr std::size_t kSmallMessageBytes = std::size_t{64} << 10;
// Freed bytes after which the heaps are trimmed (at most once a second),
// and what trimIfDue trims for once a flood has ended.
constexpr std::size_t kTrimAfterBytes = std::size_t{32} << 20;
constexpr std::size_t kTrimLeftoverBytes = std::size_t{1} << 20;

// Takes room for `bytes`, waiting while there is none, until `stop` holds.
// stop is looked at when room is given back, after wakeWaiters and at least
// every 200 ms. True with the room taken; false when stopped (nothing
// taken). `waiting` is told once before the first wait and once after the
// last (true, then false), so the caller can tell its keep-alive that the
// client, not the hub, is slow.
bool take(std::size_t bytes, const std::function<bool()>& stop,
          const std::function<void(bool waiting)>& waiting = nullptr);
// Gives room back (what take took). Never waits.
void giveBack(std::size_t bytes) noexcept;
// Makes waiting takers look at their stop condition now.
void wakeWaiters();
// Trims the heaps when a megabyte or more was given back since the last
// trim and a second has passed: what a flood left when it ended. Called
// now and then (a connection's keep-alive thread does).
void trimIfDue();

// What is held now, and the most ever held since the process started.
std::size_t held();
std::size_t peakHeld();
// Takers waiting now.
std::size_t waiting();

}  // namespace hub_memory
