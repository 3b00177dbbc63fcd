#pragma once
// A USB/IP command of the kernel that went to the hub as a request and waits
// for its reply: what is needed to answer the kernel once the reply comes.

#include <cstdint>
#include <vector>

#include "usb/UsbipHeader.h"

struct PendingUrb {
    // The command as it came (host order).
    UsbipHeader command;
    // Its isochronous packet descriptors as they came, 16 bytes each
    // (offset, length, actual length, status; big-endian); empty for others.
    std::vector<uint8_t> isoDescriptors;
    // The type of the hub reply that completes it.
    uint8_t replyType = 0;
};
