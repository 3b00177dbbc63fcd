#pragma once
// A hub answers an isochronous IN request compactly: MSG_ISO_ACK_COMPACT
// carries the packet entries and then only the bytes each packet received,
// packed in packet order. That is exactly the layout the client driver
// reads from a MSG_ISO_ACK (it sends the packed bytes to the kernel as
// USB/IP wants them), so the re-laying changes the type and leaves the data
// where it is.
//
// Every number in it comes from the hub and is checked first; a message
// that does not add up becomes an acknowledgement with an error status and
// no data, so the kernel's request still completes.

#include "hub/EarlyIsoAck.h"
#include "hub/ProtocolMsg.h"

// The status of an acknowledgement the hub got wrong (-EPROTO, as the
// kernel's USB/IP side reports a protocol error).
constexpr int32_t ISO_ACK_MALFORMED_STATUS = -71;

// Turns the compact acknowledgement into a MSG_ISO_ACK and returns the
// message to forward (the same block, or a larger one when the compact
// message was too short to hold an acknowledgement's head); null only when
// memory is short. *wellFormed tells whether the hub's numbers were used.
ProtocolMsgPtr relayIsoAckCompact(ProtocolMsgPtr msg, bool* wellFormed);
