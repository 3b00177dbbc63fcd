#pragma once
// The one owner of a hub message (hub/ProtocolMsg.h). A message is a single
// heap block that travels from the hub stream through the protocol handler
// to the client driver and back, with exactly one owner at a time: every
// call that hands a message on takes a ProtocolMsgPtr, so it is freed by
// whoever holds it last, on every path, and moving it on costs nothing.
//
// Here in the core because the core's ClientDriver interface takes
// messages; what a message holds is the hub connections' business.

#include <cstdlib>
#include <memory>

// Never defined: a message is raw bytes, not a structure.
struct ProtocolMsg;

struct ProtocolMsgDeleter {
    // Every message block comes from malloc (hub/ProtocolMsg.cpp).
    void operator()(ProtocolMsg* msg) const noexcept { std::free(msg); }
};
using ProtocolMsgPtr = std::unique_ptr<ProtocolMsg, ProtocolMsgDeleter>;
