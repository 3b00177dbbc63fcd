#pragma once
// What the client asked one hub for: the replies its transfer requests await
// on one link, and the room set aside for them. A transfer request names the
// most its reply can hold (the IN data it asks for and the reply's own
// fields), so that reply is bounded by the client's own asking and never
// needs room that other hubs' texts and records may hold: it takes the room
// its request set aside in the replies pool (core/HubMemory.h) when the
// request went out, and gives it back when it goes.
//
// Room is set aside without waiting. A request that finds none (the link
// awaits kLinkRequests replies or kLinkBytes already, or the replies pool is
// full) goes out all the same, and its reply takes room in the message pool
// as anything else the hub sends. A reply that answers no awaited request,
// or holds more than its request asked for, is no reply of the client's
// asking either. A reply's compressed body, while it is read and
// decompressed, holds room of the link's bound beside what the requests set
// aside, where there is some; otherwise it waits for room among other hubs'
// bodies. So a link holds at most kLinkBytes of the replies pool, through
// requests its hub leaves unanswered and compressed bodies together, and no
// other hub can take a link's room.
//
// A request that cancels an endpoint's transfers gives back the room of
// those awaited on that endpoint: the hub need not answer them any more.
// What is still set aside when the link ends goes back with it.
//
// asked: whoever sends on the link (the writer or a device's thread, one at
// a time); claim and takeBodyRoom: the reader. Each call takes the lock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "hub/ProtocolMsg.h"

class ReplyRoom {
public:
    // What one link may hold of the replies pool, for its awaited replies
    // and the compressed bodies of replies being read: 8 MiB, for at most
    // 1024 requests.
    static constexpr uint64_t kLinkBytes = uint64_t{8} << 20;
    static constexpr size_t kLinkRequests = 1024;
    // Room for a reply's own fields beside its data: more than any reply
    // of a transfer has (49 bytes at most), plus 12 bytes per isochronous
    // packet.
    static constexpr uint64_t kReplyFieldsBytes = 64;

    ReplyRoom() = default;
    ~ReplyRoom();
    ReplyRoom(const ReplyRoom&) = delete;
    ReplyRoom& operator=(const ReplyRoom&) = delete;

    // The most a reply to `request` can hold; 0 when it is no transfer
    // request.
    static uint64_t replyBytesAskedBy(const ProtocolMsg* request);

    // `request` is about to go out (its reply may come before the write
    // returns): sets room aside for its reply where there is some.
    void asked(const ProtocolMsg* request);
    // A message of `size` bytes whose header is `head` came: true when it
    // answers an awaited request and fits what that asked for. It then holds
    // `size` bytes of the replies pool, which the caller charges to the
    // message; the rest of what its request set aside goes back.
    bool claim(const uint8_t* head, uint64_t size);
    // Room in the replies pool for a compressed body of `compressedSize`
    // bytes of a message of `size` bytes, while it is read and decompressed:
    // taken (true) when an awaited request asked for a reply at least that
    // large, the body fits the link's bound beside what is set aside
    // already, and the pool has room now. The caller gives it back with
    // giveBackBodyRoom.
    bool takeBodyRoom(uint64_t compressedSize, uint64_t size);
    void giveBackBodyRoom(uint64_t compressedSize);
    // Gives back all that is set aside: the link has ended.
    void release();

    // What is set aside now, and for how many requests; and all the link
    // holds of the replies pool, compressed bodies included.
    uint64_t askedBytes() const;
    size_t awaited() const;
    uint64_t heldBytes() const;

private:
    // A request by its device address and tag (the hub echoes both).
    using Key = std::pair<uint32_t, uint64_t>;
    struct Awaited {
        uint64_t bytes;
        int endpoint;  // the endpoint address; -1 for none
    };

    // Gives back the room of the awaited requests of one endpoint of a
    // device; lock held.
    void cancelEndpoint(uint32_t address, uint8_t endpoint);
    // What the link's bound has left; lock held.
    uint64_t roomLeft() const { return kLinkBytes - askedBytes_ - bodyBytes_; }

    mutable std::mutex mutex_;
    std::multimap<Key, Awaited> awaited_;
    // askedBytes_ + bodyBytes_ <= kLinkBytes.
    uint64_t askedBytes_ = 0;
    uint64_t bodyBytes_ = 0;  // held by compressed bodies being read
};
