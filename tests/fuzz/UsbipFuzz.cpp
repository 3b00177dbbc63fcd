// The kernel's USB/IP stream and the hub's replies, both untrusted: arbitrary
// commands on a device's socket go through UsbipRequestTranslator (with
// arbitrary descriptors of the device), and each request it sends up is
// answered by an arbitrary hub reply through UsbipReplyTranslator. Every
// answer is checked the way vhci_hcd reads it: the data it points at lies
// inside the reply, never more than the kernel asked for, and the packets of
// an isochronous answer match the command's and add up to its length.

#include <sys/socket.h>
#include <unistd.h>
#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tests/fuzz/FuzzInput.h"
#include "usb/AttachedDevice.h"
#include "usb/DeviceAddressTable.h"
#include "usb/HubLinks.h"
#include "usb/HubRequestDispatch.h"
#include "usb/UsbipReplyTranslator.h"
#include "usb/UsbipRequestTranslator.h"

namespace {

constexpr uint16_t kConnection = 1;
constexpr uint32_t kAddress = 1201;

// The hub connections: one hub of a version the input picks; requests kept.
class RecordingLinks : public HubLinks {
public:
    explicit RecordingLinks(uint8_t minor) : minor_(minor) {}
    std::optional<HubVersion> hubVersion(uint16_t connectionId) override {
        if (connectionId != kConnection)
            return std::nullopt;
        return HubVersion{3, minor_};
    }
    bool queueMsg(uint16_t connectionId, ProtocolMsgPtr msg) override {
        std::lock_guard<std::mutex> lock(mutex_);
        requests.push_back(std::move(msg));
        return connectionId == kConnection;
    }
    std::vector<ProtocolMsgPtr> requests;

private:
    uint8_t minor_;
    std::mutex mutex_;
};

uint32_t beWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// What vhci_hcd would refuse, or read past a buffer for.
void checkAnswer(const PendingUrb& pending, const UsbipOutput& out) {
    const UsbipHeader answer = UsbipHeader::decode(out.header.data());
    if (answer.command() != USBIP_RET_SUBMIT || answer.seqnum() != pending.command.seqnum())
        std::abort();
    const uint32_t actual = answer.words[UsbipHeader::LENGTH];
    if (actual > pending.command.transferBufferLength())
        std::abort();
    uint64_t data = 0;
    for (const auto& range : out.dataRanges) {
        if (!msgHas(out.source.get(), range.first, range.second))
            std::abort();
        data += range.second;
    }
    const uint64_t packets = pending.isoDescriptors.size() / USBIP_ISO_DESCRIPTOR_SIZE;
    if (packets == 0) {
        // IN data follow the header in full; OUT answers carry none.
        if (data != (pending.command.isOut() ? 0 : actual) || !out.trailer.empty())
            std::abort();
        return;
    }
    if (answer.isoPacketCount() != packets ||
        out.trailer.size() != packets * USBIP_ISO_DESCRIPTOR_SIZE)
        std::abort();
    uint64_t sum = 0;
    for (uint64_t i = 0; i < packets; ++i) {
        const uint8_t* d = out.trailer.data() + i * USBIP_ISO_DESCRIPTOR_SIZE;
        const uint32_t length = beWord(d + 4);
        const uint32_t packetActual = beWord(d + 8);
        if (packetActual > length)
            std::abort();
        sum += packetActual;
    }
    if (sum != actual || (!pending.command.isOut() && data != actual))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer toolkit;
    wxLog::EnableLogging(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::FuzzInput input(data, size);
    RecordingLinks links(input.byte() % 12);
    const std::string descriptors = input.bytes(input.u16());
    const std::string kernel = input.bytes(input.u32() % 65536);

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    // The kernel's commands are all there before the device reads; a fuzz
    // input is far smaller than the socket's buffer.
    if (!kernel.empty() &&
        write(fds[0], kernel.data(), kernel.size()) != static_cast<ssize_t>(kernel.size()))
        std::abort();
    shutdown(fds[0], SHUT_WR);

    DeviceAddressTable addresses;
    const uint8_t deviceId = static_cast<uint8_t>(addresses.compressAddress(kAddress, kConnection));
    // No writer thread: answers go out from the thread that has them, and
    // the kernel's end takes far more than an input makes.
    auto stream = std::make_shared<UsbipStream>(fds[1]);
    AttachedDevice device(
        makeDeviceKey(kConnection, kAddress), deviceId, 0,
        DescriptorBlock(reinterpret_cast<const uint8_t*>(descriptors.data()), descriptors.size()),
        stream);
    HubRequestDispatch dispatch(links);
    UsbipRequestTranslator requests(dispatch, addresses);
    requests.usbipRxThreadRoutine(device);

    static const uint8_t kReplyTypes[] = {MSG_CONTROL_ACK, MSG_BULK_INT_ACK, MSG_CLEAR_HALT_ACK,
                                          MSG_ISO_ACK};
    for (const ProtocolMsgPtr& request : links.requests) {
        if (input.empty())
            break;
        const uint8_t type = kReplyTypes[input.byte() % 4];
        const std::string body = input.bytes(input.u16());
        ProtocolMsgPtr reply(newProtocolMsg(type, static_cast<uint32_t>(body.size())));
        setMsgBytes(reply.get(), PROTOCOL_HEADER_SIZE, body.data(), body.size());
        setMsgTag(reply.get(), msgTag(request.get()));
        setMsgAddress(reply.get(), kAddress);
        device.completePendingUrb(msgTag(request.get()), type, [&](const PendingUrb& pending) {
            UsbipOutput out =
                UsbipReplyTranslator::translateToUSBIP(pending, std::move(reply), deviceId);
            checkAnswer(pending, out);
            return out;
        });
    }
    stream->shutdown();
    if (!stream->joinWriter(std::chrono::seconds(10)))
        std::abort();
    close(fds[0]);
    return 0;
}
