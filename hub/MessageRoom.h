#pragma once
// The room one message (or compressed body) holds in one of the hubs'
// shared pools while its bytes arrive: taken a part at a time just before
// each part is read (hub/MessagePace.h), never for more than came and the
// part under way, with the pool's completing turn when its parts needed it
// (core/HubMemory.h). A small message (Pool::smallBytes) takes all of its
// room with its first part, so it never waits holding some. What it holds goes back when it goes,
// unless the message came whole and took it over (handOver).
//
// Reader thread only.

#include <cstddef>
#include <functional>

#include "core/HubMemory.h"

class MessageRoom {
public:
    // Room in `pool` for a message of `total` bytes; none taken yet.
    MessageRoom(hub_memory::Pool& pool, std::size_t total) : pool_(pool), total_(total) {}
    ~MessageRoom();
    MessageRoom(const MessageRoom&) = delete;
    MessageRoom& operator=(const MessageRoom&) = delete;

    // Holds room for the message's first `bytes` (no more than its total),
    // waiting while there is none, until `stop` holds (false; what was held
    // is kept). `waiting` as Pool::take tells it.
    bool holdUpTo(std::size_t bytes, const std::function<bool()>& stop,
                  const std::function<void(bool waiting)>& waiting);
    std::size_t held() const { return held_; }
    hub_memory::Pool& pool() const { return pool_; }
    // All its parts came: the completing turn goes on (what is held stays).
    void partsDone();
    // The message came whole: what is held is the caller's to charge to it
    // (returned), and the completing turn goes on.
    std::size_t handOver();

private:
    hub_memory::Pool& pool_;
    const std::size_t total_;
    std::size_t held_ = 0;
    bool completing_ = false;
};
