#pragma once
// The kernel's side of a device, read: every USB/IP command that vhci_hcd
// sends on the device's stream becomes a hub request (control, bulk or
// interrupt, isochronous, clear-halt, cancel), is recorded so that the hub's
// reply can complete it, and goes up to the device's hub connection. A few
// are answered here: SET_ADDRESS (the hub's device has its address already),
// unlinks, and commands that cannot be carried out.
//
// Lengths and counts from the kernel side are bounded before anything is
// allocated; a command beyond the bounds ends the device's stream.

#include <cstdint>
#include <vector>

#include "hub/ProtocolMsg.h"
#include "usb/UsbipHeader.h"

class AttachedDevice;
class DeviceAddressTable;
class HubRequestDispatch;

class UsbipRequestTranslator {
public:
    // The largest transfer taken from the kernel: its hub request and the
    // hub's reply must fit a hub message.
    static constexpr uint32_t MAX_TRANSFER_LENGTH = 8u << 20;
    // The most isochronous packets in one transfer.
    static constexpr uint32_t MAX_ISO_PACKETS = 1024;

    UsbipRequestTranslator(HubRequestDispatch& dispatch, const DeviceAddressTable& addresses);

    // The body of a device's receive thread: reads commands until the stream
    // ends or fails, then shuts the stream down.
    void usbipRxThreadRoutine(AttachedDevice& device);

private:
    // One CMD_SUBMIT whose header has been read; headerLeft of its bytes
    // may still be on the stream (seen by a peek). false ends the thread.
    bool readAndTranslateSubmit(AttachedDevice& device, const UsbipHeader& command,
                                uint64_t headerLeft);
    bool translateUSBIPCtrlRequestToRemoxa(AttachedDevice& device, const UsbipHeader& command,
                                           ProtocolMsgPtr request);
    void translateUnlinkSubmitToRemoxa(AttachedDevice& device, const UsbipHeader& command);
    // Records the command and sends its request up.
    void forward(AttachedDevice& device, const UsbipHeader& command,
                 std::vector<uint8_t> isoDescriptors, ProtocolMsgPtr request);
    // Completes a command at once with an error status.
    bool answerWithError(AttachedDevice& device, const UsbipHeader& command,
                         const std::vector<uint8_t>& isoDescriptors, int32_t status);

    HubRequestDispatch& dispatch_;
    const DeviceAddressTable& addresses_;
};
