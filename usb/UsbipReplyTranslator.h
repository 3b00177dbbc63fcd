#pragma once
// The hub's replies to transfer requests, turned into the USB/IP answers
// (RET_SUBMIT) that complete the kernel's commands.
//
// A reply comes from the hub and is not trusted: the lengths it reports are
// cut to the bytes it carries and to what the kernel asked for (the kernel
// drops the whole device on an answer longer than its request), and the
// packet lengths of an isochronous answer always add up to its length, which
// the kernel checks as well. A reply too short to hold its own fields
// completes the command with a protocol error.

#include <cstdint>
#include <optional>
#include <vector>

#include "hub/ProtocolMsg.h"
#include "usb/PendingUrb.h"
#include "usb/UsbipOutput.h"

class UsbipReplyTranslator {
public:
    // The reply type that completes a request of this type; 0 for none.
    static uint8_t replyTypeFor(uint8_t requestType);

    // The answer to `pending` from the hub's `reply` of the matching type.
    // Takes the reply over: IN data are written straight from it.
    static UsbipOutput translateToUSBIP(const PendingUrb& pending, ProtocolMsgPtr reply,
                                        uint8_t deviceId);

    // An answer that completes a command with an error status and no data
    // (with every packet empty when the command is isochronous).
    static UsbipOutput errorAnswer(const UsbipHeader& command,
                                   const std::vector<uint8_t>& isoDescriptors, uint8_t deviceId,
                                   int32_t status);

    // The configuration a successful reply to a SET_CONFIGURATION makes
    // active; nothing for every other reply.
    static std::optional<uint8_t> configurationSetBy(const PendingUrb& pending,
                                                     const ProtocolMsg* reply);
};
