#pragma once
// The one owner of a hub message (hub/ProtocolMsg.h). A message is a single
// heap block that travels from the hub stream through the protocol handler
// to the client driver and back, with exactly one owner at a time: every
// call that hands a message on takes a ProtocolMsgPtr, so it is freed by
// whoever holds it last, on every path, and moving it on costs nothing.
//
// A message read from a hub holds room in one of the pools that bound what
// hubs make the client hold (core/HubMemory.h); its owner carries that
// room, which goes back with the message.
//
// Here in the core because the core's ClientDriver interface takes
// messages; what a message holds is the hub connections' business.

#include <cstddef>
#include <memory>

// Never defined: a message is raw bytes, not a structure.
struct ProtocolMsg;

namespace hub_memory {
class Pool;
}

struct ProtocolMsgDeleter {
    // Room taken in `pool` (null: the message pool); 0 for none. Every
    // message block comes from malloc (hub/ProtocolMsg.cpp).
    std::size_t charge = 0;
    hub_memory::Pool* pool = nullptr;
    void operator()(ProtocolMsg* msg) const noexcept;
};
using ProtocolMsgPtr = std::unique_ptr<ProtocolMsg, ProtocolMsgDeleter>;
