#pragma once
// The early answer to an isochronous OUT request ("/General/OptimizeIsoOut"):
// the local USB stack is told a few milliseconds after the request left that
// every packet went out whole, instead of waiting for the hub's answer.

#include "hub/ProtocolMsg.h"

// Isochronous request fields, as the writer reads them.
constexpr size_t ISO_REQUEST_ENDPOINT = 33;  // u32; bit 7 set: IN
constexpr size_t ISO_REQUEST_PACKET_COUNT = 46;
constexpr size_t ISO_REQUEST_PACKETS = 50;  // 12 bytes each; first u32 the length
// Isochronous acknowledgement fields.
constexpr size_t ISO_ACK_TOTAL = 33;  // i32: received bytes when positive, else a status
constexpr size_t ISO_ACK_ERROR_COUNT = 37;
constexpr size_t ISO_ACK_START_FRAME = 41;
constexpr size_t ISO_ACK_PACKETS = 45;  // 12 bytes each: requested, received, status
constexpr size_t ISO_PACKET_ENTRY_SIZE = 12;

// A MSG_ISO_ACK for the request as if the hub had taken every packet whole:
// the request's context words, tag and address, the sum of the packet
// lengths, and per packet (length, length, 0); no data. Null when the
// request gets no early answer: not a MSG_ISO_REQUEST, an IN request, or a
// packet count whose entries do not fit inside the request.
ProtocolMsgPtr buildEarlyIsoAck(const ProtocolMsg* request);
