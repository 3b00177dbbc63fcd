#include "usb/UsbipRequestTranslator.h"

#include <sched.h>
#include <wx/log.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "usb/AttachedDevice.h"
#include "usb/DeviceAddressTable.h"
#include "usb/HubRequestDispatch.h"
#include "usb/TransferRequestBuilder.h"
#include "usb/UsbipReplyTranslator.h"

namespace {

constexpr uint8_t CLEAR_FEATURE = 1;
constexpr uint8_t SET_ADDRESS = 5;
constexpr uint8_t RECIPIENT_ENDPOINT = 0x02;
constexpr uint16_t ENDPOINT_HALT = 0;
constexpr int32_t UNLINKED_STATUS = -ECONNRESET;

// Logs a failed or short read with the texts of what was being read. true
// when the read was complete. *headerLeft: the bytes of the command's header
// still on the stream, taken first with the same system call.
bool readPart(UsbipStream& stream, uint64_t* headerLeft, uint8_t* buffer, uint64_t size,
              const char* failedText, const char* partialText) {
    int error = 0;
    const uint64_t skip = *headerLeft;
    *headerLeft = 0;
    switch (stream.readExactlyAfter(skip, buffer, size, &error)) {
        case UsbipStream::ReadResult::Complete:
            return true;
        case UsbipStream::ReadResult::Failed:
            wxLogError(failedText, static_cast<unsigned long>(error), std::strerror(error));
            return false;
        default:
            wxLogError(partialText, static_cast<unsigned long>(error), std::strerror(error));
            return false;
    }
}

// OUT data of a command that goes nowhere still has to be taken off the stream.
bool skipData(UsbipStream& stream, uint64_t* headerLeft, uint64_t size) {
    uint8_t scratch[16384];
    while (size > 0) {
        const uint64_t chunk = size < sizeof scratch ? size : sizeof scratch;
        if (!readPart(stream, headerLeft, scratch, chunk,
                      "Receive submit usbip out data failed, error %lu (%s)",
                      "Received partial usbip out data, error %lu (%s)"))
            return false;
        size -= chunk;
    }
    return true;
}

UsbipOutput retUnlink(const UsbipHeader& unlink, const PendingUrb* cancelled, uint8_t deviceId) {
    UsbipHeader header;
    header.words[UsbipHeader::COMMAND] = USBIP_RET_UNLINK;
    header.words[UsbipHeader::SEQNUM] = unlink.seqnum();
    header.words[UsbipHeader::DEVID] = deviceId;
    const UsbipHeader& about = cancelled ? cancelled->command : unlink;
    header.words[UsbipHeader::DIRECTION] = about.direction();
    header.words[UsbipHeader::EP] = about.ep();
    // A transfer still waiting is cancelled; one the hub has answered
    // already completed, and its answer went out before this one.
    header.words[UsbipHeader::FLAGS_OR_STATUS] =
        static_cast<uint32_t>(cancelled ? UNLINKED_STATUS : 0);
    UsbipOutput out;
    out.what = "RET_UNLINK";
    out.header = header.encode();
    return out;
}

}  // namespace

UsbipRequestTranslator::UsbipRequestTranslator(HubRequestDispatch& dispatch,
                                               const DeviceAddressTable& addresses)
    : dispatch_(dispatch), addresses_(addresses) {}

void UsbipRequestTranslator::usbipRxThreadRoutine(AttachedDevice& device) {
    UsbipStream& stream = device.stream();
    // The kernel queues commands ahead of the answers (several transfers
    // outstanding): its next command is then due while any is outstanding.
    // One at a time, the next comes only after the answer.
    bool queuesAhead = false;
    const std::function<bool()> commandDue = [&] {
        return queuesAhead && device.hasPendingTransfers();
    };
    for (;;) {
        uint8_t raw[USBIP_HEADER_SIZE];
        int error = 0;
        // The header is looked at before it is taken off the socket: a
        // command that brings nothing more goes to the hub first, and the
        // kernel's end is woken for the room only after.
        UsbipStream::ReadResult read = stream.peekExactly(raw, sizeof raw, &error, commandDue);
        bool taken = false;
        if (read == UsbipStream::ReadResult::Short) {
            read = stream.readExactly(raw, sizeof raw, &error);
            taken = true;
        }
        queuesAhead = device.hasPendingTransfers();
        if (read == UsbipStream::ReadResult::Failed) {
            if (!stream.isShutDown())
                wxLogError("Receive usbip header failed, error %lu (%s)",
                           static_cast<unsigned long>(error), std::strerror(error));
            break;
        }
        if (read == UsbipStream::ReadResult::Partial) {
            wxLogError("Received partial usbip header, error %lu (%s)",
                       static_cast<unsigned long>(error), std::strerror(error));
            break;
        }
        if (read == UsbipStream::ReadResult::Ended)
            break;
        const UsbipHeader command = UsbipHeader::decode(raw);
        const bool alone =
            command.command() == USBIP_CMD_UNLINK ||
            (command.command() == USBIP_CMD_SUBMIT && command.isoPacketCount() == 0 &&
             (!command.isOut() || command.transferBufferLength() == 0));
        // A command's own data follow its header: the header is taken with
        // the first of them.
        const bool withData = !taken && !alone && command.command() == USBIP_CMD_SUBMIT;
        if (!taken && !alone && !withData && !stream.discard(sizeof raw))
            break;
        if (command.command() == USBIP_CMD_SUBMIT) {
            if (!readAndTranslateSubmit(device, command, withData ? sizeof raw : 0))
                break;
        } else if (command.command() == USBIP_CMD_UNLINK) {
            translateUnlinkSubmitToRemoxa(device, command);
        } else {
            wxLogError("Unknown usbip header.base.command %u ", command.command());
        }
        if (!taken && alone) {
            // One command at a time, the next comes only after this one's
            // answer: the thread first gives way to whoever its request
            // woke (a wake-up from a thread about to sleep is put on its
            // processor), then takes the command off the socket.
            if (!queuesAhead)
                sched_yield();
            if (!stream.discard(sizeof raw))
                break;
        }
    }
    stream.shutdown();
}

bool UsbipRequestTranslator::readAndTranslateSubmit(AttachedDevice& device,
                                                    const UsbipHeader& command,
                                                    uint64_t headerLeft) {
    UsbipStream& stream = device.stream();
    const uint32_t length = command.transferBufferLength();
    const uint32_t packets = command.isoPacketCount();
    if (length > MAX_TRANSFER_LENGTH || packets > MAX_ISO_PACKETS) {
        wxLogError(
            "USB/IP command of device %u asks for %u bytes in %u packets, beyond the "
            "bounds; closing its stream",
            device.address(), length, packets);
        return false;
    }
    const uint32_t outLength = command.isOut() ? length : 0;

    // The kind of transfer decides the request; the kernel sends packets
    // exactly for isochronous endpoints, so the two must agree.
    PipeType type = device.getEndpointType(command.direction(), command.ep());
    if ((type == PIPE_ISOCHRONOUS) != (packets != 0))
        type = PIPE_NOT_FOUND;
    const bool ownControl =
        type == PIPE_CONTROL &&
        ((command.bmRequestType() == RECIPIENT_ENDPOINT && command.bRequest() == CLEAR_FEATURE &&
          command.wValue() == ENDPOINT_HALT) ||
         (command.bmRequestType() == 0 && command.bRequest() == SET_ADDRESS));

    ProtocolMsgPtr request;
    if (!ownControl) {
        const uint32_t address = device.address();
        switch (type) {
            case PIPE_CONTROL:
                request = TransferRequestBuilder::makeControlRequest(command, address, outLength);
                break;
            case PIPE_BULK:
            case PIPE_INTERRUPT:
                request =
                    TransferRequestBuilder::makeBulkIntRequest(command, address, type, outLength);
                break;
            default:
                break;
        }
    }

    // The OUT data come first on the stream, then the packet descriptors.
    // An isochronous request is made once both are read, so its data wait
    // in a buffer of their own.
    std::vector<uint8_t> isoOutData;
    if (outLength > 0) {
        bool read = false;
        if (request) {
            read = readPart(
                stream, &headerLeft,
                msgBytes(request.get()) + TransferRequestBuilder::dataOffset(request.get()),
                outLength, "Receive submit usbip out data failed, error %lu (%s)",
                "Received partial usbip out data, error %lu (%s)");
        } else if (type == PIPE_ISOCHRONOUS) {
            isoOutData.resize(outLength);
            read = readPart(stream, &headerLeft, isoOutData.data(), outLength,
                            "Receive submit usbip (iso out) data failed, error %lu (%s)",
                            "Received partial usbip (iso out) data, error %lu (%s)");
        } else {
            read = skipData(stream, &headerLeft, outLength);
        }
        if (!read)
            return false;
    }
    std::vector<uint8_t> isoDescriptors(uint64_t{packets} * USBIP_ISO_DESCRIPTOR_SIZE);
    if (packets > 0 &&
        !readPart(stream, &headerLeft, isoDescriptors.data(), isoDescriptors.size(),
                  "Receive submit usbip (iso in packet setup) data failed, error %lu (%s)",
                  "Received partial usbip (iso packet setup) data, error %lu (%s)"))
        return false;
    if (headerLeft > 0 && !stream.discard(headerLeft))
        return false;

    // The kernel names the device in every command; it must be this stream's.
    const auto named = addresses_.decompressAddress(command.devid());
    if (!named || *named != device.key())
        return answerWithError(device, command, isoDescriptors, -ENODEV);

    switch (type) {
        case PIPE_CONTROL:
            return translateUSBIPCtrlRequestToRemoxa(device, command, std::move(request));
        case PIPE_ISOCHRONOUS:
            request = TransferRequestBuilder::makeIsoRequest(command, device.address(),
                                                             isoDescriptors, outLength);
            if (request)
                setMsgBytes(request.get(), TransferRequestBuilder::dataOffset(request.get()),
                            isoOutData.data(), isoOutData.size());
            break;
        case PIPE_BULK:
        case PIPE_INTERRUPT:
            break;
        default:
            wxLogInfo("Unknown endpoint type for device %u, ep %u", command.devid(), command.ep());
            return answerWithError(device, command, isoDescriptors, -EPIPE);
    }
    if (!request)
        return answerWithError(device, command, isoDescriptors, -ENOMEM);
    forward(device, command, std::move(isoDescriptors), std::move(request));
    return true;
}

bool UsbipRequestTranslator::translateUSBIPCtrlRequestToRemoxa(AttachedDevice& device,
                                                               const UsbipHeader& command,
                                                               ProtocolMsgPtr request) {
    if (command.bmRequestType() == 0 && command.bRequest() == SET_ADDRESS) {
        // The device has its address on the hub already.
        UsbipOutput out = UsbipReplyTranslator::errorAnswer(command, {}, device.deviceId(), 0);
        out.what = "manual ret_submit for SET_ADDRESS";
        return device.stream().send(std::move(out));
    }
    if (!request) {
        // CLEAR_FEATURE(ENDPOINT_HALT): the hub clears the halt itself.
        request = TransferRequestBuilder::makeClearHalt(command, device.address());
    }
    if (!request)
        return answerWithError(device, command, {}, -ENOMEM);
    forward(device, command, {}, std::move(request));
    return true;
}

void UsbipRequestTranslator::translateUnlinkSubmitToRemoxa(AttachedDevice& device,
                                                           const UsbipHeader& command) {
    const uint8_t deviceId = device.deviceId();
    const auto cancelled = device.unlinkPendingUrb(
        command.unlinkSeqnum(),
        [&](const PendingUrb* urb) { return retUnlink(command, urb, deviceId); });
    if (cancelled) {
        dispatch_.handleDriverRxMsg(TransferRequestBuilder::makeCancelEndpoint(
                                        cancelled->command.endpointAddress(), device.address()),
                                    device.connectionId());
    }
}

void UsbipRequestTranslator::forward(AttachedDevice& device, const UsbipHeader& command,
                                     std::vector<uint8_t> isoDescriptors, ProtocolMsgPtr request) {
    PendingUrb urb;
    urb.command = command;
    urb.isoDescriptors = std::move(isoDescriptors);
    urb.replyType = UsbipReplyTranslator::replyTypeFor(msgType(request.get()));
    // Recorded before it leaves, so that no reply can come first.
    device.storePendingUrb(std::move(urb));
    dispatch_.handleDriverRxMsg(std::move(request), device.connectionId());
}

bool UsbipRequestTranslator::answerWithError(AttachedDevice& device, const UsbipHeader& command,
                                             const std::vector<uint8_t>& isoDescriptors,
                                             int32_t status) {
    return device.stream().send(
        UsbipReplyTranslator::errorAnswer(command, isoDescriptors, device.deviceId(), status));
}
