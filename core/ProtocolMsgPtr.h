#pragma once
// The one owner of a hub message (hub/ProtocolMsg.h). A message is a single
// heap block that travels from the hub stream through the protocol handler
// to the client driver and back, with exactly one owner at a time: every
// call that hands a message on takes a ProtocolMsgPtr, so it is freed by
// whoever holds it last, on every path, and moving it on costs nothing.
//
// A message read from a hub holds room in the hubs' shared memory bound
// (core/HubMemory.h); its owner carries that room, which goes back with the
// message.
//
// Here in the core because the core's ClientDriver interface takes
// messages; what a message holds is the hub connections' business.

#include <cstddef>
#include <memory>

// Never defined: a message is raw bytes, not a structure.
struct ProtocolMsg;

struct ProtocolMsgDeleter {
    // Room taken in the hubs' shared memory bound; 0 for none. Every
    // message block comes from malloc (hub/ProtocolMsg.cpp).
    std::size_t charge = 0;
    void operator()(ProtocolMsg* msg) const noexcept;
};
using ProtocolMsgPtr = std::unique_ptr<ProtocolMsg, ProtocolMsgDeleter>;
