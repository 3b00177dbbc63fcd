#pragma once
// The hub requests made of the kernel's USB/IP commands. Each is one hub
// message whose tag is the command's seqnum (the hub echoes it in its reply)
// and whose address is the device's address on its hub. Room for OUT data is
// left at dataOffset, where the receive thread reads the data straight in.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hub/ProtocolMsg.h"
#include "usb/DescriptorBlock.h"
#include "usb/UsbipHeader.h"

class TransferRequestBuilder {
public:
    // How long the hub may take over a control or bulk transfer, in ms.
    static constexpr uint32_t TRANSFER_TIMEOUT_MS = 3000;

    // A control, bulk or interrupt, or isochronous request with room for
    // `outLength` data bytes; null when the message would be too large.
    static ProtocolMsgPtr makeControlRequest(const UsbipHeader& command, uint32_t address,
                                             uint32_t outLength);
    static ProtocolMsgPtr makeBulkIntRequest(const UsbipHeader& command, uint32_t address,
                                             PipeType pipeType, uint32_t outLength);
    // isoDescriptors: the command's, 16 bytes each.
    static ProtocolMsgPtr makeIsoRequest(const UsbipHeader& command, uint32_t address,
                                         const std::vector<uint8_t>& isoDescriptors,
                                         uint32_t outLength);
    // CLEAR_FEATURE(ENDPOINT_HALT) as the hub's own request; the endpoint is
    // the setup's wIndex.
    static ProtocolMsgPtr makeClearHalt(const UsbipHeader& command, uint32_t address);
    // Cancels what the hub holds for one endpoint of the device.
    static ProtocolMsgPtr makeCancelEndpoint(uint8_t endpointAddress, uint32_t address);

    // Where the OUT data of a request go.
    static size_t dataOffset(const ProtocolMsg* request);

    // The transfer flags the hub knows: 2 for "short not OK", 4 for "iso as
    // soon as possible".
    static uint32_t hubFlags(uint32_t transferFlags) { return (transferFlags & 3) * 2; }
};
